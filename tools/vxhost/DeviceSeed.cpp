/*
 * Composes the text that announces an adapter and its functions, one statement a line, and hands
 * it to the platform layer to write. The adapter comes first, and each function then follows as a
 * device of its own that names the adapter as its parent.
 */
#include "tools/vxhost/DeviceSeed.h"

#include "os/DeviceSeed.h"

#include <cstdio>

namespace vx::host {

namespace {

// Four digits and the terminator fill the buffer exactly; a 16-bit value never needs more.
std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string hex2(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

constexpr const char* seedDisplayClass = "B4E2A684-1F70-4A2D-8187-7D8254F3FA8E";
constexpr const char* seedNetworkClass = "AD498944-762F-11D0-8DCB-00C04FC3358C";
constexpr const char* seedAudioClass = "6994AD04-93EF-11D0-A3CC-00A0C9223196";

} // namespace

std::string adapterSeedText(std::uint16_t vendorId, std::uint16_t productId,
                            const std::string& serialNumber,
                            const std::vector<SeedFunction>& functions) {
    const std::string ids = "VID_" + hex4(vendorId) + "&PID_" + hex4(productId);
    const std::string adapter = "USB\\" + ids + "\\" + serialNumber;
    std::string text = "device " + adapter + "\n";
    // The interface path repeats the device's identifier with "#" where that has a backslash, then
    // adds the class in braces.
    text += std::string("interface ") + seedDisplayClass + " \\\\?\\USB#" + ids + "#" +
            serialNumber + "#{" + seedDisplayClass + "}\n";
    text += "property 1 USB\\" + ids + "|\n";
    for (const auto& function : functions) {
        const std::string mi = ids + "&MI_" + hex2(function.interfaceNumber);
        // Every kind other than "audio" is announced with the network class.
        const char* cls = function.kind == "audio" ? seedAudioClass : seedNetworkClass;
        // The interface number appears twice: function 2 of ids VID_2E7A&PID_01AB gets "&MI_02"
        // after the ids and "&02" after the serial number.
        text +=
            "device USB\\" + mi + "\\" + serialNumber + "&" + hex2(function.interfaceNumber) + "\n";
        text += "parent " + adapter + "\n";
        text += std::string("interface ") + cls + " \\\\?\\USB#" + mi + "#" + serialNumber + "#{" +
                cls + "}\n";
        text += "property 1 USB\\" + mi + "|\n";
    }
    return text;
}

bool seedDevices(const std::string& seedText) {
    return os::devices::writeDeviceSeed(seedText);
}

} // namespace vx::host
