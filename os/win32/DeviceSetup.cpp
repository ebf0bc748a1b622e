/*
 * Inspects and changes device installations: classes, device tree nodes, drivers, driver keys and
 * device state. getDevices supplies the set that the record-based functions need, and each of them
 * rebuilds SetupAPI's structure from the record for its own call. Functions on a bare instance
 * number go to the configuration manager and return its codes, which are not Windows error codes.
 * The remaining functions return either false, or a Windows error code with ErrorSuccess for
 * success. Outputs other than sizes are written only on success.
 */
#include "os/DeviceSetup.h"

#include "os/Error.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <devpropdef.h>
#include <setupapi.h>

#include <cstring>
#include <vector>

namespace vx::os::devices {

namespace {

// The class GUID and the instance number are enough for SetupAPI to find the device within its
// set; cbSize must be filled in or the call is refused.
SP_DEVINFO_DATA setupRecord(const DeviceRecord& record) {
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    std::memcpy(&data.ClassGuid, record.classGuid, 16);
    data.DevInst = record.instance;
    return data;
}

HDEVINFO setupSet(DeviceSet set) {
    return static_cast<HDEVINFO>(set);
}

// DEVPKEY_Device_Service: {A45C254E-DF1C-4EFD-8020-67D146A850E0}, 6.
const DEVPROPKEY serviceKey = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 6};

} // namespace

// A null class or an empty enumerator means no filter on it. The flags go through unchanged, so a
// caller passing no class has to include the all-classes flag.
DeviceSet getDevices(const Guid* classGuid, const std::string& enumerator, std::uint32_t flags) {
    ::GUID guid{};
    if (classGuid != nullptr)
        std::memcpy(&guid, *classGuid, sizeof guid);
    const HDEVINFO set =
        SetupDiGetClassDevsA(classGuid != nullptr ? &guid : nullptr,
                             enumerator.empty() ? nullptr : enumerator.c_str(), nullptr, flags);
    return set == INVALID_HANDLE_VALUE ? nullptr : static_cast<DeviceSet>(set);
}

bool classGuidFromName(const std::string& name, Guid& guid) {
    ::GUID found{};
    DWORD count = 0;
    // There is room for one GUID. A name shared by several classes makes the call fail, and a name
    // no class has can succeed with a count of 0, so both are checked.
    if (!SetupDiClassGuidsFromNameA(name.c_str(), &found, 1, &count) || count == 0)
        return false;
    std::memcpy(guid, &found, 16);
    return true;
}

bool classNameFromGuid(const Guid& guid, std::wstring& name) {
    ::GUID value{};
    std::memcpy(&value, guid, sizeof value);
    wchar_t buffer[256] = {};
    if (!SetupDiClassNameFromGuidW(&value, buffer, 256, nullptr))
        return false;
    name = buffer;
    return true;
}

// The status flags and problem number are stored only on CR_SUCCESS; otherwise the caller's values
// stay as they were.
std::uint32_t devNodeStatus(std::uint32_t instance, std::uint32_t& status, std::uint32_t& problem) {
    ULONG flags = 0;
    ULONG number = 0;
    const CONFIGRET result = CM_Get_DevNode_Status(&flags, &number, instance, 0);
    if (result == CR_SUCCESS) {
        status = flags;
        problem = number;
    }
    return result;
}

std::uint32_t locateDevNode(const std::string& instanceId, std::uint32_t& instance) {
    DEVINST node = 0;
    // With flags 0 only a device currently in the device tree is found. The cast is there because
    // the platform declares the identifier as mutable.
    const CONFIGRET result = CM_Locate_DevNodeA(&node, const_cast<char*>(instanceId.c_str()), 0);
    if (result == CR_SUCCESS)
        instance = node;
    return result;
}

// Together with nextSibling this walks the tree: take the first child, then follow siblings until
// a call returns something other than CR_SUCCESS.
std::uint32_t firstChild(std::uint32_t instance, std::uint32_t& child) {
    DEVINST node = 0;
    const CONFIGRET result = CM_Get_Child(&node, instance, 0);
    if (result == CR_SUCCESS)
        child = node;
    return result;
}

std::uint32_t nextSibling(std::uint32_t instance, std::uint32_t& sibling) {
    DEVINST node = 0;
    const CONFIGRET result = CM_Get_Sibling(&node, instance, 0);
    if (result == CR_SUCCESS)
        sibling = node;
    return result;
}

std::uint32_t devNodeProperty(std::uint32_t instance, std::uint32_t property, std::uint8_t* buffer,
                              std::uint32_t& size) {
    // A null buffer turns the call into a size query, and the length must then be 0. The call
    // answers CR_BUFFER_SMALL and size receives the bytes needed for the second call.
    ULONG length = buffer == nullptr ? 0 : size;
    const CONFIGRET result =
        CM_Get_DevNode_Registry_PropertyA(instance, property, nullptr, buffer, &length, 0);
    size = length;
    return result;
}

// Asks SetupAPI for a driver list restricted to the installed driver and reads its first entry.
// The parameters are read first so that the existing flags are kept, and must be stored before the
// list is built, as they decide what goes into it.
bool installedDriver(DeviceSet set, const DeviceRecord& record, InstalledDriver& driver) {
    SP_DEVINFO_DATA data = setupRecord(record);
    SP_DEVINSTALL_PARAMS_A params{};
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsA(setupSet(set), &data, &params))
        return false;
    // With the installed-driver flag the compatible list holds the driver the device has.
    params.FlagsEx |= DI_FLAGSEX_INSTALLEDDRIVER | DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
    if (!SetupDiSetDeviceInstallParamsA(setupSet(set), &data, &params) ||
        !SetupDiBuildDriverInfoList(setupSet(set), &data, SPDIT_COMPATDRIVER))
        return false;
    SP_DRVINFO_DATA_V2_A info{};
    info.cbSize = sizeof info;
    const bool found =
        SetupDiEnumDriverInfoA(setupSet(set), &data, SPDIT_COMPATDRIVER, 0, &info) != FALSE;
    // Taken before the list is destroyed, because that call can overwrite the last error.
    const DWORD error = GetLastError();
    SetupDiDestroyDriverInfoList(setupSet(set), &data, SPDIT_COMPATDRIVER);
    if (!found) {
        SetLastError(error);
        return false;
    }
    driver.version = info.DriverVersion;
    // Joins the halves of a FILETIME into one count of 100-nanosecond steps: high 1 and low 2 give
    // 0x100000002.
    driver.date = (static_cast<std::uint64_t>(info.DriverDate.dwHighDateTime) << 32) |
                  info.DriverDate.dwLowDateTime;
    return true;
}

bool deviceService(DeviceSet set, const DeviceRecord& record, std::wstring& service) {
    SP_DEVINFO_DATA data = setupRecord(record);
    DEVPROPTYPE type = 0;
    wchar_t buffer[260] = {};
    // The size is given in bytes, 520 for 260 wide characters. A property of another type is
    // refused, as its bytes would not be text.
    if (!SetupDiGetDevicePropertyW(setupSet(set), &data, &serviceKey, &type,
                                   reinterpret_cast<PBYTE>(buffer), sizeof buffer, nullptr, 0) ||
        type != DEVPROP_TYPE_STRING)
        return false;
    // Ends the text inside the buffer whatever the property held.
    buffer[259] = L'\0';
    service = buffer;
    return true;
}

// Enabling or disabling takes two steps: the request is attached to the device, then the class
// installer is run with the same function code and picks it up.
std::uint32_t changeDeviceState(DeviceSet set, const DeviceRecord& record, bool enable) {
    SP_DEVINFO_DATA data = setupRecord(record);
    SP_PROPCHANGE_PARAMS change{};
    change.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    change.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    change.StateChange = enable ? DICS_ENABLE : DICS_DISABLE;
    change.Scope = DICS_FLAG_CONFIGSPECIFIC;
    // Profile 0 stands for the current hardware profile, the one this scope applies to.
    change.HwProfile = 0;
    if (!SetupDiSetClassInstallParamsA(setupSet(set), &data, &change.ClassInstallHeader,
                                       sizeof change) ||
        !SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, setupSet(set), &data))
        return GetLastError();
    return ErrorSuccess;
}

bool deviceInstallFlags(DeviceSet set, const DeviceRecord& record, std::uint32_t& flags) {
    SP_DEVINFO_DATA data = setupRecord(record);
    SP_DEVINSTALL_PARAMS_A params{};
    params.cbSize = sizeof params;
    if (!SetupDiGetDeviceInstallParamsA(setupSet(set), &data, &params))
        return false;
    flags = params.Flags;
    return true;
}

bool driverKeyText(DeviceSet set, const DeviceRecord& record, const std::wstring& name,
                   std::wstring& text) {
    SP_DEVINFO_DATA data = setupRecord(record);
    const HKEY key =
        SetupDiOpenDevRegKey(setupSet(set), &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
    // This function fails with INVALID_HANDLE_VALUE, unlike the registry's own open calls.
    if (key == INVALID_HANDLE_VALUE)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    // One extra element guarantees a terminating zero, which registry strings may lack. The text
    // "ab" stored with its zero takes 6 bytes, giving 4 elements, of which the second read may
    // fill only 3.
    std::vector<wchar_t> buffer(size / 2 + 1, L'\0');
    if (result == ERROR_SUCCESS && type == REG_SZ) {
        size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        result = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(buffer.data()), &size);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        // Registry calls return their error instead of setting it, so it is set here, after the
        // key is closed. A value that was read but is not a string has no error of its own and
        // becomes ERROR_INVALID_DATA.
        SetLastError(result != ERROR_SUCCESS ? static_cast<DWORD>(result) : ERROR_INVALID_DATA);
        return false;
    }
    text = buffer.data();
    return true;
}

std::uint32_t deleteDeviceKeys(DeviceSet set, const DeviceRecord& record) {
    SP_DEVINFO_DATA data = setupRecord(record);
    // DIREG_BOTH covers the device's hardware key and its driver key in one call.
    if (!SetupDiDeleteDevRegKey(setupSet(set), &data, DICS_FLAG_GLOBAL, 0xFFFFFFFF, DIREG_BOTH))
        return GetLastError();
    return ErrorSuccess;
}

std::uint32_t removeDeviceInstance(DeviceSet set, const DeviceRecord& record) {
    SP_DEVINFO_DATA data = setupRecord(record);
    // This takes the device instance out of the system, not merely out of the set.
    if (!SetupDiRemoveDevice(setupSet(set), &data))
        return GetLastError();
    return ErrorSuccess;
}

} // namespace vx::os::devices
