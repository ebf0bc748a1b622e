/*
 * Turns the raw status word of a board into log text and computes the checksum of a descriptor.
 * The top two bits of the status select the board kind, which decides how the remaining bits are
 * read. The functions keep no state between calls.
 */
#include "core/legacy/links/UsbLinkErrors.h"

#include <cstdio>

namespace vx::nazo {

const char* usbBlankingName(std::uint32_t value) {
    switch (value) {
    case 0:
        return "None";
    case 1:
        return "Black";
    case 3:
        return "Suspend";
    case 5:
        return "Standby";
    case 6:
        return "TempPowerOff";
    case 7:
        return "PowerOff";
    default:
        return "Unknown";
    }
}

std::string usbStatusText(std::uint32_t status) {
    char head[16];
    std::snprintf(head, sizeof head, "%08X", static_cast<unsigned>(status));
    std::string text = head;
    const std::uint32_t blanking = (status >> 16) & 7;
    // For example, 0x40000581 is kind 1 and gives "40000581 Micro CfgRetries=5 ProtocolErrors=No
    // Reconfigure=Yes"; a set bit 7 means no errors. Kind 0 yields the hex digits alone.
    switch (status >> 30) {
    case 1:
        text += " Micro CfgRetries=" + std::to_string((status >> 8) & 0xFF);
        text += std::string(" ProtocolErrors=") + ((status & 0x80) ? "No" : "Yes");
        text += std::string(" Reconfigure=") + ((status & 1) ? "Yes" : "No");
        break;
    case 2: {
        const std::uint32_t boot = (status >> 28) & 3;
        // Room for two digits and the terminating null, which is enough because the value is
        // masked to 8 bits.
        char fifo[4];
        std::snprintf(fifo, sizeof fifo, "%02X", static_cast<unsigned>((status >> 8) & 0xFF));
        text += std::string(" FPGA BootType=") + (boot == 0   ? "Micro"
                                                  : boot == 3 ? "Standalone"
                                                              : "Unknown");
        text += std::string(" Blanking=") + usbBlankingName(blanking) + " FifoStatus=" + fifo;
        break;
    }
    case 3:
        text += std::string(" Asic Blanking=") + usbBlankingName(blanking);
        break;
    default:
        break;
    }
    return text;
}

std::uint32_t descriptorCrc(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            // Starting from 0, a first bit of 1 gives 0x80F, and a 0 bit after it gives 0x407 ^
            // 0x80F = 0xC08. The value stays within 12 bits, and an empty input returns 0.
            const std::uint32_t b = (data[i] >> bit) & 1;
            crc = ((crc ^ b) & 1) ? (crc >> 1) ^ 0x80F : crc >> 1;
        }
    return crc;
}

} // namespace vx::nazo
