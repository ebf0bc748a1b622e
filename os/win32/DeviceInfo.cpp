/*
 * Lists devices, reads their properties and talks to their drivers through SetupAPI, the
 * configuration manager and plain device handles. A caller takes a DeviceSet, steps enumDevice
 * from index 0 until it fails, and uses each DeviceRecord with the same set to get interface paths
 * or registry properties; the set is then given to destroyDeviceSet. An interface path can be
 * opened with openDevice and driven with deviceIoControl. Functions returning a number give 0 or
 * the platform's error code, while the others return false or a failure handle.
 */
#include "os/DeviceInfo.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstring>
#include <vector>

namespace vx::os::devices {

namespace {

::GUID toWinGuid(const Guid& guid) {
    ::GUID value;
    std::memcpy(&value, guid, sizeof value);
    return value;
}

SP_DEVINFO_DATA toWinRecord(const DeviceRecord& record) {
    SP_DEVINFO_DATA data{};
    // SetupAPI checks cbSize to recognise the structure's version and refuses the call when it is
    // not set.
    data.cbSize = sizeof data;
    std::memcpy(&data.ClassGuid, record.classGuid, 16);
    data.DevInst = record.instance;
    return data;
}

HDEVINFO toSet(DeviceSet set) {
    return static_cast<HDEVINFO>(set);
}

} // namespace

// The flag decides how the GUID is read: as a device interface class when interfaces is true,
// otherwise as a setup class. Devices that are not present are left out in both cases.
DeviceSet getClassDevices(const Guid& guid, bool interfaces) {
    const ::GUID classGuid = toWinGuid(guid);
    const DWORD flags = DIGCF_PRESENT | (interfaces ? DIGCF_DEVICEINTERFACE : 0);
    HDEVINFO set = SetupDiGetClassDevsA(&classGuid, nullptr, nullptr, flags);
    // SetupAPI fails with INVALID_HANDLE_VALUE; callers of this layer test for null instead.
    return set == INVALID_HANDLE_VALUE ? nullptr : static_cast<DeviceSet>(set);
}

DeviceSet createEmptyDeviceSet() {
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    return set == INVALID_HANDLE_VALUE ? nullptr : static_cast<DeviceSet>(set);
}

void destroyDeviceSet(DeviceSet set) {
    if (set != nullptr) {
        SetupDiDestroyDeviceInfoList(toSet(set));
    }
}

bool enumDevice(DeviceSet set, std::uint32_t index, DeviceRecord& record) {
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    if (set == nullptr) {
        // The last error is set as the platform would set it, so a null set can be told from the
        // end of the list, which gives ERROR_NO_MORE_ITEMS.
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!SetupDiEnumDeviceInfo(toSet(set), index, &data)) {
        return false;
    }
    std::memcpy(record.classGuid, &data.ClassGuid, 16);
    record.instance = data.DevInst;
    return true;
}

std::uint32_t deviceInterfacePath(DeviceSet set, const DeviceRecord& record, const Guid& guid,
                                  std::uint32_t index, std::string& path) {
    SP_DEVINFO_DATA data = toWinRecord(record);
    const ::GUID classGuid = toWinGuid(guid);
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!SetupDiEnumDeviceInterfaces(toSet(set), &data, &classGuid, index, &interfaceData)) {
        return GetLastError();
    }
    DWORD required = 0;
    // This call is expected to fail for lack of a buffer; only the size it reports is used.
    SetupDiGetDeviceInterfaceDetailA(toSet(set), &interfaceData, nullptr, 0, &required, nullptr);
    // cbSize must be the size of the fixed structure, not of the buffer with the path behind it.
    const DWORD header = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    // The buffer covers at least the header, so writing cbSize stays inside it even if no size was
    // reported: required 0 and header 8 give 16 bytes.
    std::vector<std::uint8_t> buffer(std::max<DWORD>(required, header) + 8);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    detail->cbSize = header;
    if (!SetupDiGetDeviceInterfaceDetailA(toSet(set), &interfaceData, detail, required, nullptr,
                                          nullptr)) {
        return GetLastError();
    }
    path = detail->DevicePath;
    return 0;
}

std::uint32_t getRegistryProperty(DeviceSet set, const DeviceRecord& record, std::uint32_t property,
                                  std::uint8_t* buffer, std::uint32_t size,
                                  std::uint32_t& required) {
    SP_DEVINFO_DATA data = toWinRecord(record);
    DWORD needed = 0;
    if (SetupDiGetDeviceRegistryPropertyA(toSet(set), &data, property, nullptr, buffer, size,
                                          &needed)) {
        required = needed;
        return 0;
    }
    // The needed size is passed on after a failure as well, so a caller can ask with a small
    // buffer, enlarge it and ask again.
    required = needed;
    return GetLastError();
}

std::uint32_t getRegistryPropertyWide(DeviceSet set, const DeviceRecord& record,
                                      std::uint32_t property, std::uint8_t* buffer,
                                      std::uint32_t size, std::uint32_t& required) {
    // The size counts bytes here too, not wide characters.
    SP_DEVINFO_DATA data = toWinRecord(record);
    DWORD needed = 0;
    const BOOL read = SetupDiGetDeviceRegistryPropertyW(toSet(set), &data, property, nullptr,
                                                        buffer, size, &needed);
    required = needed;
    return read ? 0 : GetLastError();
}

std::uint32_t setRegistryProperty(DeviceSet set, const DeviceRecord& record, std::uint32_t property,
                                  const std::uint8_t* bytes, std::uint32_t size) {
    SP_DEVINFO_DATA data = toWinRecord(record);
    return SetupDiSetDeviceRegistryPropertyA(toSet(set), &data, property, bytes, size)
               ? 0
               : GetLastError();
}

bool parentInstance(std::uint32_t instance, std::uint32_t& parent) {
    DEVINST up = 0;
    // The configuration manager returns its own codes and does not set the last error, so false is
    // the whole answer. The root of the device tree has no parent and ends an upward walk this
    // way.
    if (CM_Get_Parent(&up, instance, 0) != CR_SUCCESS) {
        return false;
    }
    parent = up;
    return true;
}

// The length leaves out the terminating zero: an identifier of 20 characters gives 20 and needs a
// buffer of 21 for instanceId.
bool instanceIdSize(std::uint32_t instance, std::uint32_t& size) {
    ULONG length = 0;
    if (CM_Get_Device_ID_Size(&length, instance, 0) != CR_SUCCESS) {
        return false;
    }
    size = length;
    return true;
}

bool instanceId(std::uint32_t instance, char* buffer, std::uint32_t size) {
    return CM_Get_Device_IDA(instance, buffer, size, 0) == CR_SUCCESS;
}

// The path must name an existing device. A failure comes back as INVALID_HANDLE_VALUE, not as
// null.
Handle openDevice(const std::string& path, bool shareDelete, bool overlapped) {
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0);
    return static_cast<Handle>(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share,
                                           nullptr, OPEN_EXISTING,
                                           overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr));
}

bool deviceIoControl(Handle device, std::uint32_t code, const void* input, std::uint32_t inputSize,
                     void* output, std::uint32_t outputSize, std::uint32_t& returned) {
    // Without an OVERLAPPED structure the platform requires a place for the byte count, even when
    // no output is expected.
    DWORD count = 0;
    const BOOL done = DeviceIoControl(device, code, const_cast<void*>(input), inputSize, output,
                                      outputSize, &count, nullptr);
    returned = count;
    return done == TRUE;
}

} // namespace vx::os::devices
