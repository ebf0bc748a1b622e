#pragma once
// The exception of the first-generation USB links and the codes they carry: a message
// exception with the text of the USB bus that the failing link belongs to.

#include "core/sys/errors/Exceptions.h"

#include <cstdint>
#include <string>

namespace vx::nazo {

namespace usbcode {
constexpr std::uint32_t NotFound = 0x40010001;
constexpr std::uint32_t SetupFailed = 0x40010002;
constexpr std::uint32_t TransferFailed = 0x40010003;
constexpr std::uint32_t ControlInFailed = 0x40010004;
constexpr std::uint32_t ControlOutFailed = 0x40010005;
constexpr std::uint32_t NotConfigurationController = 0x40010006;
constexpr std::uint32_t NoConfiguration = 0x40010007;
constexpr std::uint32_t BootFailedUnknown = 0x40010009;
constexpr std::uint32_t BootFailed = 0x4001000A;
constexpr std::uint32_t Closed = 0x4001000C;
constexpr std::uint32_t TimedOut = 0x4001000D;
} // namespace usbcode

class USBConnException : public sys::StringException {
public:
    USBConnException(std::uint32_t code, const std::string& deviceText)
        : StringException(code, deviceText), deviceText_(deviceText) {}
    VX_EXCEPTION_COPY_OPERATIONS(USBConnException)
    const std::string& deviceText() const { return deviceText_; }

private:
    std::string deviceText_;
};

// The 32-bit status word of a board and its log text ("C0010000 Asic Blanking=Black").
std::string usbStatusText(std::uint32_t status);
// 0 None, 1 Black, 3 Suspend, 5 Standby, 6 TempPowerOff, 7 PowerOff, any other Unknown.
const char* usbBlankingName(std::uint32_t value);
// The 12-bit CRC (polynomial 0x80F, least significant bit first) that a board's capability
// descriptor carries.
std::uint32_t descriptorCrc(const std::uint8_t* data, std::size_t length);

} // namespace vx::nazo
