/*
 * Reads device properties, identifiers, status and driver data through the os::devices calls. A
 * set is opened into an owner that frees it, member() picks one device out of it by index, and the
 * queries take that member. The property queries share one raw byte reader and differ only in how
 * they turn the bytes into text or a number. The owner must outlive its members' use, since they
 * refer to its set.
 */
#include "setup/support/win32/DeviceQueries.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/Utf16Text.h"
#include "os/DeviceSetup.h"
#include "os/Error.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

namespace vx::sys::win32::device {

namespace {

// The civil date of a count of days since 1 January 1601 (a Monday of the proleptic Gregorian
// calendar, 400 years before 2001, so the 400-year cycle starts there).
void civilDate(std::uint64_t days, std::uint32_t& year, std::uint32_t& month, std::uint32_t& day) {
    // 400 Gregorian years have 146097 days, so whole cycles are skipped at once: day 146097 gives
    // 2001 with 0 days left. The loop below then runs fewer than 400 times.
    year = 1601 + static_cast<std::uint32_t>(days / 146097) * 400;
    days %= 146097;
    const auto isLeap = [](std::uint32_t y) {
        return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    };
    while (days >= (isLeap(year) ? 366u : 365u)) {
        days -= isLeap(year) ? 366 : 365;
        ++year;
    }
    const std::uint32_t lengths[] = {
        31, isLeap(year) ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    month = 1;
    // What is left counts from 0 within the year. In a common year day 59 loses 31 and 28, which
    // leaves 0 in month 3: 1 March.
    for (const std::uint32_t length : lengths) {
        if (days < length)
            break;
        days -= length;
        ++month;
    }
    day = static_cast<std::uint32_t>(days) + 1;
}

} // namespace

DeviceSetOwner::~DeviceSetOwner() {
    if (set_ != nullptr)
        os::devices::destroyDeviceSet(set_);
}

std::unique_ptr<DeviceSetOwner> openClassDevices(const os::devices::Guid& classGuid,
                                                 bool interfaces) {
    // An owner comes back even around a null set; member() answers such a set with an empty
    // device.
    return std::make_unique<DeviceSetOwner>(os::devices::getClassDevices(classGuid, interfaces));
}

std::unique_ptr<DeviceSetOwner> openEnumeratorDevices(const std::string& enumerator,
                                                      bool presentOnly) {
    const std::uint32_t flags =
        os::devices::DigcfAllClasses | (presentOnly ? os::devices::DigcfPresent : 0u);
    return std::make_unique<DeviceSetOwner>(os::devices::getDevices(nullptr, enumerator, flags));
}

namespace {

// The 8-bit form (SetupDiGetDeviceRegistryPropertyA), or the wide one.
bool readProperty(const DeviceInfo& info, std::uint32_t code, std::string& bytes, bool wide) {
    if (info.isEmpty())
        return false;
    const auto read =
        wide ? os::devices::getRegistryPropertyWide : os::devices::getRegistryProperty;
    std::uint32_t required = 0;
    // The first call passes no buffer and only asks for the size. Any answer but \"insufficient
    // buffer\" with a size above 0 counts as no property, and is not logged.
    const std::uint32_t asked = read(info.set(), info.record(), code, nullptr, 0, required);
    if (asked != os::ErrorInsufficientBuffer || required == 0)
        return false;
    std::vector<std::uint8_t> buffer(required);
    const std::uint32_t error = read(info.set(), info.record(), code, buffer.data(),
                                     static_cast<std::uint32_t>(buffer.size()), required);
    if (error != os::ErrorSuccess) {
        std::ostringstream text;
        appendErrorText(text, error);
        VX_LOG_AT(info, Logger::Error) << "property " << code << " not read: err=" << text.str();
        return false;
    }
    // The second call writes the size again, so the copy is limited to what the buffer holds.
    bytes.assign(buffer.begin(), buffer.begin() + std::min<std::size_t>(required, buffer.size()));
    return true;
}

} // namespace

std::string textProperty(const DeviceInfo& info, std::uint32_t code) {
    std::string bytes;
    if (!readProperty(info, code, bytes, false))
        return {};
    // Without a zero, find gives npos and the whole text is kept.
    return bytes.substr(0, bytes.find('\0'));
}

std::wstring wideTextProperty(const DeviceInfo& info, std::uint32_t code) {
    std::string bytes;
    if (!readProperty(info, code, bytes, true))
        return {};
    return sys::wideFromUtf16Le(bytes.data(), bytes.size(), sys::Utf16Zero::EndsText);
}

std::uint32_t numberProperty(const DeviceInfo& info, std::uint32_t code) {
    std::string bytes;
    // A result of 0 can mean a real zero, a failed read or a property of another length; callers
    // cannot tell them apart.
    if (!readProperty(info, code, bytes, false) || bytes.size() != 4)
        return 0;
    std::uint32_t number = 0;
    // The lowest byte comes first: 01 02 00 00 gives 0x0201. The step through unsigned char keeps
    // bytes from 0x80 up from being sign-extended.
    for (std::size_t i = 0; i < 4; ++i)
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return number;
}

std::string description(const DeviceInfo& info) {
    return textProperty(info, os::devices::PropertyDeviceDescription);
}

std::string driverKey(const DeviceInfo& info) {
    return textProperty(info, PropertyDriver);
}

std::string manufacturer(const DeviceInfo& info) {
    return textProperty(info, os::devices::PropertyManufacturer);
}

std::wstring hardwareId(const DeviceInfo& info) {
    // The property is a list of texts, each closed by a zero, so stopping at the first zero yields
    // the first entry.
    return wideTextProperty(info, os::devices::PropertyHardwareId);
}

std::uint32_t address(const DeviceInfo& info) {
    return numberProperty(info, PropertyAddress);
}

std::uint32_t busNumber(const DeviceInfo& info) {
    return numberProperty(info, PropertyBusNumber);
}

std::string instanceId(const DeviceInfo& info) {
    std::uint32_t size = 0;
    if (info.isEmpty() || !os::devices::instanceIdSize(info.record().instance, size) || size == 0)
        return {};
    // The extra zeroed byte leaves room for a terminator after the identifier.
    std::vector<char> buffer(size + 1, '\0');
    if (!os::devices::instanceId(info.record().instance, buffer.data(),
                                 static_cast<std::uint32_t>(buffer.size())))
        return {};
    return buffer.data();
}

std::uint32_t status(const DeviceInfo& info) {
    std::uint32_t flags = 0;
    std::uint32_t problem = 0;
    // A status call that returns 0 has succeeded. The problem code is required by the call but not
    // passed on.
    if (info.isEmpty() || os::devices::devNodeStatus(info.record().instance, flags, problem) != 0)
        return 0;
    return flags;
}

DriverInfo driverInfo(const DeviceInfo& info) {
    DriverInfo result;
    os::devices::InstalledDriver driver;
    if (info.isEmpty() || !os::devices::installedDriver(info.set(), info.record(), driver))
        return result;
    result.versionLow = static_cast<std::uint32_t>(driver.version);
    result.versionHigh = static_cast<std::uint32_t>(driver.version >> 32);
    result.date = driverDateText(driver.date);
    os::devices::deviceService(info.set(), info.record(), result.service);
    return result;
}

DeviceInfo member(os::devices::DeviceSet set, std::uint32_t index) {
    os::devices::DeviceRecord record;
    // An index past the end gives an empty member, so a walk can count up from 0 until one
    // appears.
    if (set == nullptr || !os::devices::enumDevice(set, index, record))
        return DeviceInfo();
    return DeviceInfo(set, record);
}

std::wstring driverDateText(std::uint64_t fileTime) {
    // 24 * 60 * 60 seconds of 10,000,000 ticks each. The division drops the time of day, and a
    // file time of 0 gives 01/01/1601.
    constexpr std::uint64_t TicksPerDay = 864000000000ull;
    std::uint32_t year = 0;
    std::uint32_t month = 0;
    std::uint32_t day = 0;
    civilDate(fileTime / TicksPerDay, year, month, day);
    // Ten characters and the closing zero, as in \"25/12/2015\". The day-first order is the one
    // the Date constructor reads.
    wchar_t text[11] = {};
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%02u/%02u/%u", day, month, year);
    return text;
}

} // namespace vx::sys::win32::device
