/*
 * Turns the device instance ids of present USB devices into add-on product ids. scanUsbPids walks
 * the device set and passes each id text to makerPidOf, which parses it with usbIdsOf and filters
 * by vendor and exclusion list. Text that does not parse is skipped without a log line.
 */
#include "monitor-tools/annex/UsbPids.h"

#include "monitor-tools/annex/Diagnostics.h"
#include "os/DeviceSetup.h"
#include "os/Error.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace vx::annex {

namespace {

// The USB device setup class.
constexpr os::devices::Guid UsbClass = {0x60, 0x9E, 0xFC, 0x36, 0x65, 0xC4, 0xCF, 0x11,
                                        0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
constexpr std::uint32_t InstanceIdLength = 260;

// Hexadecimal digits at `at` as "%x" reads them (at least one); none past 16 bits.
std::optional<std::uint16_t> hexNumber(const std::string& text, std::size_t& at) {
    std::uint32_t value = 0;
    const std::size_t start = at;
    while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at]))) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
        value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // Tested after each digit, so value is at most 0xFFFF before the next multiplication and
        // cannot overflow 32 bits. Leading zeros do no harm.
        if (value > 0xFFFF)
            return std::nullopt;
        ++at;
    }
    if (at == start)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

// "USB\VID_2E7A&PID_0204\5" gives 0x2E7A and 0x0204: each number ends at the first character that
// is no hexadecimal digit. The markers must be in upper case.
std::optional<UsbIds> usbIdsOf(const std::string& instanceId) {
    std::size_t at = instanceId.find("VID_");
    if (at == std::string::npos)
        return std::nullopt;
    at += 4;
    const auto vendor = hexNumber(instanceId, at);
    if (!vendor || instanceId.compare(at, 5, "&PID_") != 0)
        return std::nullopt;
    at += 5;
    const auto product = hexNumber(instanceId, at);
    if (!product)
        return std::nullopt;
    return UsbIds{*vendor, *product};
}

std::optional<std::uint32_t> makerPidOf(const std::string& instanceId) {
    const auto ids = usbIdsOf(instanceId);
    if (!ids || ids->vendorId != MakerUsbVendorId ||
        std::find(std::begin(ExcludedUsbProductIds), std::end(ExcludedUsbProductIds),
                  ids->productId) != std::end(ExcludedUsbProductIds))
        return std::nullopt;
    // Product 0x0204 becomes 0x01000204.
    return UsbPidBase + ids->productId;
}

void scanUsbPids(std::vector<std::uint32_t>& pids) {
    // The present members of the USB setup class itself: with the interface and all-classes
    // flags the set would hold every device with an interface, plugged in or not.
    const os::devices::DeviceSet set =
        os::devices::getDevices(&UsbClass, "", os::devices::DigcfPresent);
    if (set == nullptr) {
        diagnostics() << "The USB devices could not be listed (error " << os::lastError() << ")"
                      << std::endl;
        return;
    }
    os::devices::DeviceRecord record;
    for (std::uint32_t index = 0; os::devices::enumDevice(set, index, record); ++index) {
        char instanceId[InstanceIdLength + 1] = {};
        // A device whose id cannot be read is passed over; the loop still moves on to the next
        // index.
        if (!os::devices::instanceId(record.instance, instanceId, sizeof instanceId))
            continue;
        const auto pid = makerPidOf(instanceId);
        // The search covers the ids that the caller put in, and two devices of one model add a
        // single entry.
        if (pid && std::find(pids.begin(), pids.end(), *pid) == pids.end())
            pids.push_back(*pid);
    }
    // The set must be released here; the only earlier return is the one for a null set.
    os::devices::destroyDeviceSet(set);
}

} // namespace vx::annex
