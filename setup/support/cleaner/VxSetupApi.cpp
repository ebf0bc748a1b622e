/*
 * Selects driver packages and device instances by class, vendor, product and version, and has the
 * system remove them. For packages, control runs from the list of INF names through the selection,
 * which turns names into full paths, to the uninstall, which cuts each path back to its name.
 * Devices are walked one by one in a device set and filtered by the ids and driver version read
 * from each. The stored maximum version serves only the package selection; device removal gets its
 * own limit as an argument. Failures on a single package or device are logged and the work goes
 * on, while a list that cannot be obtained throws.
 */
#include "setup/support/cleaner/VxSetupApi.h"

#include "core/sys/text/StringUtils.h"
#include "os/DeviceSetup.h"
#include "os/DriverStore.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/win32/CaseFold.h"
#include "setup/support/win32/PathText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vx::tk::cleaner {

namespace {

// Counted in characters, not bytes; a first guess that getInfFileList replaces with the reported
// size when it is too small.
constexpr std::uint32_t InfListStart = 1024;
constexpr std::uint32_t HardwareIdBytes = 2048;

// The null class has opposite meanings for the two callers: findInfs selects nothing for it, while
// removeDevices takes it as every class.
bool isNullGuid(const os::devices::Guid& guid) {
    return std::all_of(std::begin(guid), std::end(guid), [](std::uint8_t b) { return b == 0; });
}

// Names shorter than three characters are fine, since substr stops at the end. "OEM12.INF" folds
// to "oem" and passes.
bool beginsWithOem(const std::wstring& name) {
    return sys::foldCase(name.substr(0, 3)) == L"oem";
}

// The names of a zero-separated list ended by an empty name.
std::vector<std::wstring> listNames(const std::vector<wchar_t>& list) {
    // For "a.inf", zero, "b.inf", zero, zero the position goes 0, 6, 12; index 12 holds a zero, so
    // the walk stops with two names. The size test also ends a list that lacks the final empty
    // name.
    std::vector<std::wstring> names;
    std::size_t at = 0;
    while (at < list.size() && list[at] != L'\0') {
        const auto end =
            std::find(list.begin() + static_cast<std::ptrdiff_t>(at), list.end(), L'\0');
        names.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(at), end);
        at = static_cast<std::size_t>(end - list.begin()) + 1;
    }
    return names;
}

} // namespace

VxSetupApi::VxSetupApi(sys::PackedVersion maximumVersion, const std::string& loggerName)
    : Logged(loggerName), maximumVersion_(maximumVersion) {}

void VxSetupApi::getInfFileList(std::vector<wchar_t>& buffer) const {
    buffer.assign(InfListStart, L'\0');
    std::uint32_t required = 0;
    if (os::drivers::infFileList(buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                                 required))
        return;
    // Only a too small buffer is worth a second try, and only if the reported size is really
    // larger; otherwise the same call would fail again.
    if (os::lastError() != os::ErrorInsufficientBuffer || required <= buffer.size())
        throw std::runtime_error("Unable to get list of all cached INF files");
    // If the second call fails too, for instance because the list has grown in between, the method
    // throws and does not try a third time.
    buffer.assign(required, L'\0');
    if (!os::drivers::infFileList(buffer.data(), required, required))
        throw std::runtime_error("Unable to get list of all cached INF files");
}

void VxSetupApi::findInfs(const std::vector<wchar_t>& infList, const os::devices::Guid& classGuid,
                          bool checkVersion, const std::vector<std::wstring>& words,
                          const std::wstring& provider, std::vector<std::wstring>& selected) const {
    selected.clear();
    VX_LOG(sys::Logger::Debug) << "packages of class "
                               << sys::wideText(classNameFromGuid(classGuid)) << ", provider '"
                               << sys::wideText(provider) << "'";
    unsigned skipped = 0;
    for (const std::wstring& name : listNames(infList)) {
        os::devices::Guid infClass = {};
        // The name test comes first, so the class is read only for OEM packages. A null class
        // rejects every name here, which keeps a class left unset from selecting packages of all
        // makers.
        if (!beginsWithOem(name) || !os::drivers::infClass(name, infClass) ||
            isNullGuid(classGuid) || std::memcmp(infClass, classGuid, 16) != 0) {
            ++skipped;
            continue;
        }
        const std::wstring path = systemInfPath(name);
        // Without words the provider is not tested either. With words, one of them must occur in
        // the file, and a non-empty provider must occur as a substring, in the same letter case,
        // of the provider read from the INF.
        if (!words.empty()) {
            if (!infContainsAny(path, words) ||
                (!provider.empty() &&
                 readInfProvider(path, *this).find(provider) == std::wstring::npos)) {
                ++skipped;
                continue;
            }
        }
        if (checkVersion) {
            const sys::PackedVersion version = readInfDriverVer(path);
            // A package exactly at the maximum is still selected; only a strictly newer one is
            // kept.
            if (version > maximumVersion_) {
                VX_LOG(sys::Logger::Debug) << sys::wideText(name) << " " << version
                                           << " is newer than " << maximumVersion_ << ": kept";
                ++skipped;
                continue;
            }
        }
        selected.push_back(path);
    }
    VX_LOG(sys::Logger::Debug) << selected.size() << " packages selected, " << skipped
                               << " skipped";
}

void VxSetupApi::removeInfs(const std::vector<wchar_t>& infList, const os::devices::Guid& classGuid,
                            const std::vector<std::wstring>& words,
                            const std::wstring& provider) const {
    std::vector<std::wstring> selected;
    // The false switches the version test off, so maximumVersion_ has no influence on what is
    // removed here. The selection is complete before the first package is uninstalled.
    findInfs(infList, classGuid, false, words, provider, selected);
    for (const std::wstring& path : selected)
        uninstallInf(path);
}

void VxSetupApi::uninstallInf(const std::wstring& infPath) const {
    // The system call expects a bare file name, so a path such as C:\Windows\inf\oem5.inf is cut
    // to oem5.inf. Text without a backslash is used as it is.
    const std::size_t slash = infPath.rfind(L'\\');
    const std::wstring name = slash == std::wstring::npos ? infPath : infPath.substr(slash + 1);
    if (uninstallOemInf(name)) {
        VX_LOG(sys::Logger::Debug) << sys::wideText(name) << " uninstalled";
    } else {
        VX_LOG(sys::Logger::Debug)
            << sys::wideText(name) << " not uninstalled: " << errorText(os::lastError());
    }
}

// A false result also leaves the list empty, and removeDevices reads an empty list as every
// product. The result must therefore be checked before the list is passed on.
bool VxSetupApi::parsePidList(const std::string& text,
                              std::vector<std::uint16_t>& productIds) const {
    productIds.clear();
    if (text.empty())
        return false;
    if (text == "all")
        return true;
    std::vector<std::string> pieces;
    sys::split(text, pieces, ",");
    for (const std::string& piece : pieces) {
        unsigned number = 0;
        // The digits are checked before sscanf because %x alone would also take leading blanks, a
        // sign or a 0x prefix. "01001234" gives 0x01001234: the upper half is 0x0100, so 0x1234
        // becomes a product id.
        const bool hex = piece.size() == 8 && std::all_of(piece.begin(), piece.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                         });
        if (!hex || std::sscanf(piece.c_str(), "%8x", &number) != 1 || number == 0) {
            VX_LOG(sys::Logger::Error) << "'" << piece << "' is no product id";
            // One malformed piece discards the ids already collected, so a half-read list cannot
            // be used.
            productIds.clear();
            return false;
        }
        // A well-formed number with another upper half is skipped without failing the list; the
        // text fails later only if no piece gave an id.
        if ((number >> 16) == 0x0100) {
            productIds.push_back(static_cast<std::uint16_t>(number & 0xFFFF));
            VX_LOG(sys::Logger::Debug)
                << "product id " << std::hex << (number & 0xFFFF) << std::dec;
        } else {
            VX_LOG(sys::Logger::Debug) << "'" << piece << "' ignored";
        }
    }
    if (productIds.empty()) {
        VX_LOG(sys::Logger::Debug) << "no product id in '" << text << "'";
        return false;
    }
    return true;
}

void VxSetupApi::removeDevices(const os::devices::Guid& classGuid,
                               const std::vector<std::uint16_t>& productIds, std::uint16_t vendorId,
                               sys::PackedVersion maximum) const {
    // A null class needs both changes together: no class pointer and the flag that asks for all
    // classes.
    const bool everyClass = isNullGuid(classGuid);
    const os::devices::DeviceSet set = os::devices::getDevices(
        everyClass ? nullptr : &classGuid, "", everyClass ? os::devices::DigcfAllClasses : 0u);
    if (set == nullptr)
        throw std::runtime_error("Could not obtain list of devices to delete");
    std::uint32_t index = 0;
    // The index moves on after a removal too, so the loop relies on the set keeping its elements
    // while the devices behind them are removed.
    for (;; ++index) {
        os::devices::DeviceRecord record;
        if (!os::devices::enumDevice(set, index, record))
            break;
        const UsbIds ids = usbIds(set, record);
        // A device without a USB id reads as {0, 0}, so asking for a nonzero vendor leaves it
        // alone. One without a readable driver version counts as version 0 and does not exceed the
        // maximum, so the version test does not protect it.
        if ((vendorId != 0 && vendorId != ids.vendor) ||
            (!productIds.empty() &&
             std::find(productIds.begin(), productIds.end(), ids.product) == productIds.end()) ||
            deviceDriverVersion(set, record) > maximum)
            continue;
        // The keys go while the device instance still exists. A failure here is only logged, and
        // the removal of the instance is tried all the same.
        if (const std::uint32_t error = os::devices::deleteDeviceKeys(set, record)) {
            VX_LOG(sys::Logger::Error)
                << "keys of device " << index << " not deleted: " << errorText(error);
        } else {
            VX_LOG(sys::Logger::Debug) << "keys of device " << index << " deleted";
        }
        if (const std::uint32_t error = os::devices::removeDeviceInstance(set, record)) {
            VX_LOG(sys::Logger::Error)
                << "device " << index << " not removed: " << errorText(error);
        } else {
            VX_LOG(sys::Logger::Debug) << "device " << std::hex << ids.vendor << ":" << ids.product
                                       << std::dec << " removed";
        }
    }
    // Read straight after the loop, before logging or other system calls can replace it. Running
    // out of items is the normal end; another code means that devices may have been left
    // unvisited.
    const std::uint32_t ended = os::lastError();
    if (ended != os::ErrorNoMoreItems) {
        VX_LOG(sys::Logger::Error) << "device list ended early: " << errorText(ended);
    }
    // The index counts the devices enumerated, not those removed, so this message means an empty
    // set and not that the filters rejected everything.
    if (index == 0) {
        VX_LOG(sys::Logger::Debug)
            << "no devices of class " << sys::wideText(classNameFromGuid(classGuid));
    }
    os::devices::destroyDeviceSet(set);
}

UsbIds VxSetupApi::usbIds(os::devices::DeviceSet set,
                          const os::devices::DeviceRecord& record) const {
    // The buffer is one byte longer than the size given to the call, so the text always ends in a
    // zero. Reading it as a C string takes just the first id of the list.
    std::vector<std::uint8_t> buffer(HardwareIdBytes + 1, 0);
    std::uint32_t required = 0;
    if (const std::uint32_t error =
            os::devices::getRegistryProperty(set, record, os::devices::PropertyHardwareId,
                                             buffer.data(), HardwareIdBytes, required)) {
        VX_LOG(sys::Logger::Debug) << "no hardware id: " << errorText(error);
        return {};
    }
    std::string id(reinterpret_cast<const char*>(buffer.data()));
    // The literal parts of the sscanf pattern match upper case only.
    // "usb\vid_1234&pid_00ab&rev_0100" becomes upper case and gives vendor 0x1234 and product
    // 0x00AB; the rest is ignored.
    for (char& c : id)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    unsigned vendor = 0;
    unsigned product = 0;
    if (std::sscanf(id.c_str(), "USB\\VID_%x&PID_%x", &vendor, &product) != 2) {
        VX_LOG(sys::Logger::Debug) << "'" << id << "' is no USB id";
        return {};
    }
    return {static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product)};
}

sys::PackedVersion VxSetupApi::deviceDriverVersion(os::devices::DeviceSet set,
                                                   const os::devices::DeviceRecord& record) const {
    std::wstring text;
    sys::PackedVersion version;
    // A missing value and an unparsable one both give version 0, so in removeDevices such a driver
    // counts as old enough to go.
    if (!os::devices::driverKeyText(set, record, L"DriverVersion", text) ||
        !sys::parseVersionQuad(text, version))
        return sys::PackedVersion();
    return version;
}

std::wstring VxSetupApi::classNameFromGuid(const os::devices::Guid& classGuid) const {
    std::wstring name;
    if (os::devices::classNameFromGuid(classGuid, name))
        return name;
    VX_LOG(sys::Logger::Debug) << "setup class without a name: " << errorText(os::lastError());
    return L"<unknown-setup-class>";
}

bool uninstallOemInf(const std::wstring& name) {
    return os::drivers::uninstallOemInf(name);
}

std::wstring systemInfPath(const std::wstring& name) {
    return sys::joinPath(sys::joinPath(os::files::windowsFolder(), L"inf"), name);
}

std::wstring pnputilDeleteCommand(const std::wstring& inf) {
    // The name is appended to the command without quotation marks, so a blank or a quotation mark
    // in it would change the arguments. Such names give an empty string, which callers must treat
    // as no command.
    const bool plain = !inf.empty() && std::all_of(inf.begin(), inf.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               c == L'.' || c == L'_' || c == L'-' || c == L':' || c == L'\\';
    });
    if (!plain)
        return {};
    return L"\"" + sys::joinPath(os::files::systemFolder(false), L"pnputil.exe") + L"\" -f -d " +
           inf;
}

} // namespace vx::tk::cleaner
