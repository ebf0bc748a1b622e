#pragma once
// How a first-generation chip is told a mode: its timing counters count in maximal-length shift
// register sequences, so every count goes to the chip as the register state reached after that
// many steps. The 29-byte timing block of registers 0x00-0x1C, the 30-byte device descriptor in
// which every link reports the running mode, and the page layout of a mode in video memory.

#include "core/monitor/timing/VideoTiming.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vx::nazo {

// The state after `value` steps (value taken modulo the width's 2^n); widths 11 and 16, any
// other throws sys::ErrorCodeException 11. The tables are built once per process.
std::uint16_t counterCode(std::uint32_t width, std::uint32_t value);
// The count that reaches the state; state 0 (never reached) throws sys::ErrorCodeException 11.
std::uint32_t counterCount(std::uint32_t width, std::uint16_t state);

constexpr std::size_t timingBlockSize = 29;
// The highest pixel clock (kHz) the block's 16-bit count of 5 kHz units can carry.
constexpr std::uint32_t maximumEncodedClock = 0x4FFFB;

// The timing block of the mode, clock low byte first (the chips that want it high byte first
// swap bytes 27 and 28). A clock above maximumEncodedClock throws sys::InternalError "Pixel clock
// too large to encode".
std::array<std::uint8_t, timingBlockSize> encodeTimingBlock(const sys::VideoMode& mode,
                                                            std::uint32_t codeWidth);

// The mode of a device descriptor's bytes 4-19 (16 bits per pixel). Throws
// sys::ErrorCodeException 11 for a counter state the chip never reaches.
sys::VideoMode decodeDescriptorMode(const std::uint8_t* descriptor);
// Bytes 0-19 of a descriptor for the mode: the inverse of decodeDescriptorMode.
void encodeDescriptorHead(const sys::VideoMode& mode, std::uint8_t* descriptor);
// Blanking byte 22: 1, 3, 5 and 7 stand, anything else is 0.
std::uint8_t descriptorBlanking(const std::uint8_t* descriptor);
std::uint16_t descriptorVersion(const std::uint8_t* descriptor);
void setDescriptorVersion(std::uint8_t* descriptor, std::uint16_t version);

// The device-less links' mode: 1280 x 1024 at 60 Hz, 24 bits per pixel.
const sys::VideoMode& emulatedMode();
// What a link without a device answers to request 0: the mode's head, bytes 20-27 zero, the
// version big-endian in bytes 28-29.
std::array<std::uint8_t, 30> emulatedDescriptor(std::uint16_t version,
                                                const sys::VideoMode& mode = emulatedMode());
// The answer of a device-less link to `query`: the emulated descriptor for exactly the one-byte
// request 0 with room for 30 bytes (30), nothing for anything else (0).
std::size_t answerEmulatedQuery(std::uint16_t version, const std::uint8_t* request,
                                std::size_t requestLength, std::uint8_t* reply,
                                std::size_t replyCapacity);

struct BoardPageLayout {
    std::int32_t pages = 1;
    std::int32_t pageSize = 0;
    std::int32_t plane16Offset = 0;
    std::int32_t plane16Stride = 0;
    std::int32_t plane8Offset = 0;
    std::int32_t plane8Stride = 0;
};

// One or two pages of the mode in memorySize bytes; the 16-bit plane centred on the middle of
// its page, the 8-bit plane on its end. A mode of no pixels has one page.
BoardPageLayout computeLayout(const sys::VideoMode& mode, std::int32_t memorySize);

} // namespace vx::nazo
