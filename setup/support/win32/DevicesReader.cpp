/*
 * Reads device data in two ways. The class and enumerator readers open a device set and step
 * through it by index until an empty member ends the list; readRecords does this for both
 * record-returning methods and fills one record per device. The child reader has no set: it
 * locates the parent's device node and walks from its first child from sibling to sibling.
 */
#include "setup/support/win32/DevicesReader.h"

#include "core/sys/text/StringUtils.h"
#include "os/DeviceSetup.h"
#include "setup/support/win32/DeviceQueries.h"

namespace vx::sys::win32 {

namespace {

// Display adapters {4D36E968-E325-11CE-BFC1-08002BE10318} and USB devices
// {36FC9E60-C465-11CF-8056-444553540000}, in memory order.
constexpr os::devices::Guid DisplayAdapterClass = {0x68, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11,
                                                   0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18};
constexpr os::devices::Guid UsbDeviceClass = {0x60, 0x9E, 0xFC, 0x36, 0x65, 0xC4, 0xCF, 0x11,
                                              0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
constexpr std::uint32_t CmHardwareIdProperty = 2;
constexpr std::uint32_t CrBufferSmall = 26;

// Widens byte by byte, without a code page. The step through unsigned char keeps a byte such as
// 0xE9 at 0x00E9, where a signed char would be sign-extended to 0xFFE9.
std::wstring readerWide(const std::string& text) {
    std::wstring wide;
    for (const char c : text)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::vector<DeviceRecord> readRecords(const os::devices::Guid& classGuid) {
    std::vector<DeviceRecord> records;
    const auto set = device::openClassDevices(classGuid, false);
    for (std::uint32_t index = 0;; ++index) {
        const device::DeviceInfo info = device::member(set->get(), index);
        if (info.isEmpty())
            break;
        DeviceRecord record;
        record.instanceId = device::instanceId(info);
        record.driverKey = device::driverKey(info);
        record.description = device::description(info);
        record.manufacturer = device::manufacturer(info);
        record.hardwareId = device::hardwareId(info);
        record.address = device::address(info);
        record.busNumber = device::busNumber(info);
        record.status = device::status(info);
        const device::DriverInfo driver = device::driverInfo(info);
        record.driverVersion = PackedVersion::fromHalves(driver.versionHigh, driver.versionLow);
        // A driver without a date leaves the record's default Date; empty text is not parsed.
        if (!driver.date.empty())
            record.driverDate = Date(driver.date);
        record.service = driver.service;
        records.push_back(std::move(record));
    }
    return records;
}

// Asks twice: first with no buffer, where CrBufferSmall is the expected answer and size receives
// the bytes needed, then with a buffer of that size. Another answer, or a size of 0, gives an
// empty id.
std::wstring childHardwareId(std::uint32_t child) {
    std::uint32_t size = 0;
    if (os::devices::devNodeProperty(child, CmHardwareIdProperty, nullptr, size) != CrBufferSmall ||
        size == 0)
        return {};
    std::string bytes(size, '\0');
    if (os::devices::devNodeProperty(child, CmHardwareIdProperty,
                                     reinterpret_cast<std::uint8_t*>(bytes.data()), size) != 0)
        return {};
    // The property is a list of zero-terminated ids, so cutting at the first zero keeps the first
    // one.
    return readerWide(bytes.substr(0, bytes.find('\0')));
}

} // namespace

std::vector<DeviceRecord> DevicesReader::readDisplayAdapters() {
    return readRecords(DisplayAdapterClass);
}

std::vector<DeviceRecord> DevicesReader::readUsbDevices() {
    return readRecords(UsbDeviceClass);
}

std::vector<std::wstring> DevicesReader::readUsbHardwareIds() {
    std::vector<std::wstring> ids;
    const auto set = device::openEnumeratorDevices("USB", true);
    for (std::uint32_t index = 0;; ++index) {
        const device::DeviceInfo info = device::member(set->get(), index);
        if (info.isEmpty())
            break;
        ids.push_back(device::hardwareId(info));
    }
    return ids;
}

std::vector<std::wstring> DevicesReader::readChildHardwareIds(const std::wstring& instanceId) {
    std::vector<std::wstring> ids;
    std::uint32_t node = 0;
    if (os::devices::locateDevNode(sys::toNarrow(instanceId), node) != 0)
        return ids;
    std::uint32_t child = 0;
    // child is both the position and the output of nextSibling, so its id is read before the step
    // overwrites it. A non-zero code ends the walk; a child with no readable id still adds an
    // empty entry.
    for (std::uint32_t error = os::devices::firstChild(node, child); error == 0;
         error = os::devices::nextSibling(child, child))
        ids.push_back(childHardwareId(child));
    return ids;
}

} // namespace vx::sys::win32
