#pragma once
// The draw-command format of the first chip generation: a 6-byte header {0xAF, opcode,
// address bits 23-16, 15-8, 7-0, count (0 for 256)} and the opcode's body. Commands are built in
// place in the writer's buffer after its headroom test.

#include <cstdint>

namespace vx::nazo {

constexpr std::uint8_t commandStart = 0xAF;
constexpr std::uint8_t opRegisterWrite = 0x20;
constexpr std::uint8_t opWait = 0x40;
constexpr std::uint8_t opEndOfFrame = 0xA0;
constexpr std::uint8_t opDecoderTable = 0xE0;
constexpr std::uint8_t opRaw8 = 0x60;
constexpr std::uint8_t opRunLength8 = 0x61;
constexpr std::uint8_t opCopy8 = 0x62;
constexpr std::uint8_t opMixed8 = 0x63;
constexpr std::uint8_t opRaw16 = 0x68;
constexpr std::uint8_t opRunLength16 = 0x69;
constexpr std::uint8_t opCopy16 = 0x6A;
constexpr std::uint8_t opMixed16 = 0x6B;
constexpr std::uint8_t opCoded8 = 0x70;
constexpr std::uint8_t opCoded411 = 0x73;
constexpr std::uint8_t opCoded16 = 0x78;
constexpr std::uint8_t opRowRepeat = 0x7A;
constexpr std::uint32_t commandHeaderSize = 6;
// The register write of register 0xFF with 0 that marks ring-block starts.
constexpr std::uint8_t syncWord[4] = {commandStart, opRegisterWrite, 0xFF, 0x00};

inline std::uint8_t* putAddress(std::uint8_t* p, std::uint32_t address) {
    p[0] = static_cast<std::uint8_t>(address >> 16);
    p[1] = static_cast<std::uint8_t>(address >> 8);
    p[2] = static_cast<std::uint8_t>(address);
    return p + 3;
}

// Counts of 1 to 256; 256 is written as 0.
inline std::uint8_t countByte(std::int32_t count) {
    return static_cast<std::uint8_t>(count);
}

inline std::uint8_t* putHeader(std::uint8_t* p, std::uint8_t opcode, std::uint32_t address,
                               std::int32_t count) {
    p[0] = commandStart;
    p[1] = opcode;
    putAddress(p + 2, address);
    p[5] = countByte(count);
    return p + commandHeaderSize;
}

// What differs between the 8-bit and the 16-bit instances of the renderers.
template <class T> struct SampleTraits;

template <> struct SampleTraits<std::uint8_t> {
    static constexpr std::uint32_t step = 1;
    static constexpr std::uint8_t raw = opRaw8;
    static constexpr std::uint8_t runLength = opRunLength8;
    static constexpr std::uint8_t copy = opCopy8;
    static constexpr std::uint8_t mixed = opMixed8;
    static constexpr std::uint8_t coded = opCoded8;
    static constexpr std::int32_t mixedRepeatFrom = 3;
    static constexpr std::int32_t rawCost = 1;
    static constexpr std::int32_t runCost = 2;
    static constexpr std::int32_t cacheGap = 7;
    static std::uint8_t* put(std::uint8_t* p, std::uint8_t value) {
        *p = value;
        return p + 1;
    }
};

template <> struct SampleTraits<std::uint16_t> {
    static constexpr std::uint32_t step = 2;
    static constexpr std::uint8_t raw = opRaw16;
    static constexpr std::uint8_t runLength = opRunLength16;
    static constexpr std::uint8_t copy = opCopy16;
    static constexpr std::uint8_t mixed = opMixed16;
    static constexpr std::uint8_t coded = opCoded16;
    static constexpr std::int32_t mixedRepeatFrom = 2;
    static constexpr std::int32_t rawCost = 2;
    static constexpr std::int32_t runCost = 3;
    static constexpr std::int32_t cacheGap = 3;
    static std::uint8_t* put(std::uint8_t* p, std::uint16_t value) {
        p[0] = static_cast<std::uint8_t>(value >> 8);
        p[1] = static_cast<std::uint8_t>(value);
        return p + 2;
    }
};

} // namespace vx::nazo
