/*
 * Translates video modes to and from the chip's register bytes, in which most positions are stored
 * as states of a shift-register counter instead of plain binary. Two tables, built once for each
 * width, turn a count into a state and back. On top of them lie the 29-byte timing block, the
 * first 20 bytes of the 30-byte descriptor and its decoder. The emulated descriptor reuses the
 * same encoder, so it can be read back with decodeDescriptorMode. The page layout at the end is
 * plain arithmetic and uses no tables.
 */
#include "core/legacy/device/TimingCodes.h"

#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vx::nazo {

namespace {

// The error number for a width without a table, and also for a state that stands for no count.
constexpr std::int32_t badCodeWidth = 11;

// The two arrays are inverses: code is indexed by count, count by state.
struct CounterTables {
    std::vector<std::uint16_t> code;
    std::vector<std::uint32_t> count;
};

// Steps a linear feedback shift register from all ones and records each state. For width 11 the
// first states are 0x7FF, 0x7FE, 0x7FC and 0x7F9, so count 3 is stored as 0x7F9. The chosen taps
// visit every nonzero state once before repeating; other taps would leave gaps or overwrite
// counts.
CounterTables buildCounterTables(std::uint32_t width) {
    const std::uint32_t size = 1u << width;
    const std::uint32_t mask = size - 1;
    CounterTables tables{std::vector<std::uint16_t>(size, 0), std::vector<std::uint32_t>(size, 0)};
    std::uint32_t state = mask;
    // Stops one short of the table size because the all-zero state never occurs. The last code
    // entry therefore stays 0, which counterCount() rejects.
    for (std::uint32_t n = 0; n + 1 < size; ++n) {
        tables.code[n] = static_cast<std::uint16_t>(state);
        tables.count[state] = n;
        const std::uint32_t feedback =
            width == 11 ? ((state >> 10) ^ (state >> 1)) & 1
                        : ((state >> 15) ^ (state >> 4) ^ (state >> 2) ^ (state >> 1)) & 1;
        state = ((state << 1) & mask) | feedback;
    }
    return tables;
}

const CounterTables& countersOf(std::uint32_t width) {
    // Both tables are built on the first call, whichever width is asked for, and then shared.
    static const CounterTables eleven = buildCounterTables(11);
    static const CounterTables sixteen = buildCounterTables(16);
    if (width == 11)
        return eleven;
    if (width == 16)
        return sixteen;
    throw sys::ErrorCodeException(badCodeWidth);
}

void putCode(std::uint8_t* p, std::uint32_t width, std::int64_t value) {
    const std::uint16_t code = counterCode(width, static_cast<std::uint32_t>(value));
    p[0] = static_cast<std::uint8_t>(code >> 8);
    p[1] = static_cast<std::uint8_t>(code);
}

// A pair of 12-bit fields: X is byte 0 with the low nibble of byte 1 above it, Y the high nibble
// of byte 1 above byte 2.
void putPair(std::uint8_t* p, std::uint16_t x, std::uint16_t y) {
    // For x = 0x7FE and y = 0x7FF the bytes are FE, 77, FF.
    p[0] = static_cast<std::uint8_t>(x);
    p[1] = static_cast<std::uint8_t>(((x >> 8) & 0x0F) | ((y >> 4) & 0xF0));
    p[2] = static_cast<std::uint8_t>(y);
}

std::uint32_t pairX(const std::uint8_t* p) {
    // The mask drops the twelfth bit of the field, as the counter has 11. A field of zero makes
    // counterCount() throw, so a blank descriptor cannot be decoded.
    return counterCount(11, static_cast<std::uint16_t>((p[0] | (p[1] & 0x0F) << 8) & 0x7FF));
}

std::uint32_t pairY(const std::uint8_t* p) {
    return counterCount(11, static_cast<std::uint16_t>(((p[1] >> 4) << 8 | p[2]) & 0x7FF));
}

std::uint16_t code11(std::int64_t value) {
    return counterCode(11, static_cast<std::uint32_t>(value));
}

} // namespace

std::uint16_t counterCode(std::uint32_t width, std::uint32_t value) {
    const CounterTables& tables = countersOf(width);
    // Counts wrap at the table size: with width 11, 2048 gives the code of 0, and -1 becomes 2047,
    // whose code is 0.
    return tables.code[value & (static_cast<std::uint32_t>(tables.code.size()) - 1)];
}

std::uint32_t counterCount(std::uint32_t width, std::uint16_t state) {
    const CounterTables& tables = countersOf(width);
    if (state == 0 || state >= tables.count.size())
        throw sys::ErrorCodeException(badCodeWidth);
    return tables.count[state];
}

std::array<std::uint8_t, timingBlockSize> encodeTimingBlock(const sys::VideoMode& mode,
                                                            std::uint32_t width) {
    if (mode.pixelClock > maximumEncodedClock)
        throw sys::InternalError("Pixel clock too large to encode", 0);
    const auto& h = mode.horizontal;
    const auto& v = mode.vertical;
    std::array<std::uint8_t, timingBlockSize> b{};
    b[0] = static_cast<std::uint8_t>((mode.bitsPerPixel == 24 ? 1 : 0) | (v.syncNegative ? 4 : 0) |
                                     (h.syncNegative ? 8 : 0));
    const std::int64_t hStart = std::int64_t{h.border} + h.syncWidth + h.backPorch;
    const std::int64_t vStart = std::int64_t{v.border} + v.syncWidth + v.backPorch;
    putCode(&b[1], width, hStart);
    // With no front porch the sum can equal the total and must wrap to 0. A total of zero is
    // caught first, as the modulo would divide by it.
    putCode(&b[3], width, h.total == 0 ? 0 : (hStart + h.active) % h.total);
    putCode(&b[5], width, vStart);
    putCode(&b[7], width, vStart + v.active);
    putCode(&b[9], width, std::int64_t{h.total} - 1);
    putCode(&b[11], width, 1);
    putCode(&b[13], width, std::int64_t{h.syncWidth} + 1);
    b[15] = static_cast<std::uint8_t>(h.active >> 8);
    b[16] = static_cast<std::uint8_t>(h.active);
    putCode(&b[17], width, v.total);
    putCode(&b[19], width, 0);
    putCode(&b[21], width, v.syncWidth);
    b[23] = static_cast<std::uint8_t>(v.active >> 8);
    b[24] = static_cast<std::uint8_t>(v.active);
    b[25] = 0x01;
    b[26] = 0x01;
    // The clock is stored in fifths, low byte first, unlike the other two-byte values here: 108000
    // gives 21600, or 0x5460, stored as 60, 54.
    const std::uint32_t units = mode.pixelClock / 5;
    b[27] = static_cast<std::uint8_t>(units);
    b[28] = static_cast<std::uint8_t>(units >> 8);
    return b;
}

sys::VideoMode decodeDescriptorMode(const std::uint8_t* d) {
    static constexpr std::uint32_t clocks[4] = {65000, 49500, 25175, 108000};
    const std::uint32_t hTotal = pairX(d + 4) + 1;
    const std::uint32_t vTotal = pairY(d + 4) + 1;
    const std::uint32_t vSync = pairY(d + 7);
    const std::uint32_t vStart = pairX(d + 10);
    const std::uint32_t vEnd = pairY(d + 10);
    const std::uint32_t hSync = pairY(d + 13);
    const std::uint32_t hStart = pairX(d + 16);
    const std::uint32_t hEnd = pairY(d + 16);
    const auto u16 = [](std::int64_t value) {
        // Inconsistent fields, such as an end before its start, give a negative difference, which
        // becomes 0 instead of wrapping to a large number.
        return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF));
    };
    // Start positions hold sync and porch together, so the sync is subtracted again: a start of
    // 360 with a sync of 112 leaves 248. A border added by the encoder stays in that remainder.
    const sys::VideoTiming timing = sys::VideoTiming::fromDetailed(
        u16(hTotal), u16(std::int64_t{hEnd} - hStart), u16(hSync),
        u16(std::int64_t{hStart} - hSync), (d[19] >> 3) & 1, u16(vTotal),
        u16(std::int64_t{vEnd} - vStart), u16(vSync), u16(std::int64_t{vStart} - vSync),
        (d[19] >> 2) & 1, clocks[d[19] & 3]);
    return sys::VideoMode(timing, 16);
}

void encodeDescriptorHead(const sys::VideoMode& mode, std::uint8_t* d) {
    const auto& h = mode.horizontal;
    const auto& v = mode.vertical;
    // Clears only the head; bytes 20 to 29, with the blanking mode and the version, keep their
    // values.
    std::memset(d, 0, 20);
    // The limit is 524288 pixels: 800 x 600 is 480000 and gives 2048, while 1024 x 768 is 786432
    // and gives 0.
    const std::uint16_t area = std::uint64_t{h.active} * v.active > 0x80000 ? 0 : 2048;
    d[2] = static_cast<std::uint8_t>(area >> 8);
    d[3] = static_cast<std::uint8_t>(area);
    const std::int64_t hStart = std::int64_t{h.border} + h.syncWidth + h.backPorch;
    const std::int64_t vStart = std::int64_t{v.border} + v.syncWidth + v.backPorch;
    putPair(d + 4, code11(std::int64_t{h.total} - 1), code11(std::int64_t{v.total} - 1));
    putPair(d + 7, code11(0), code11(v.syncWidth));
    putPair(d + 10, code11(vStart), code11(vStart + v.active));
    putPair(d + 13, code11(0), code11(h.syncWidth));
    putPair(d + 16, code11(hStart), code11(hStart + h.active));
    // An index into the four clocks of decodeDescriptorMode(), so the exact clock is lost: 40000
    // picks index 1 and reads back as 49500.
    std::uint8_t clock = 3;
    if (mode.pixelClock <= 37336)
        clock = 2;
    else if (mode.pixelClock <= 57249)
        clock = 1;
    else if (mode.pixelClock < 85000)
        clock = 0;
    d[19] = static_cast<std::uint8_t>(clock | (v.syncNegative ? 4 : 0) | (h.syncNegative ? 8 : 0));
}

std::uint8_t descriptorBlanking(const std::uint8_t* d) {
    const std::uint8_t b = d[22];
    // Only 1, 3, 5 and 7 are accepted; any other byte reads as 0.
    return b == 1 || b == 3 || b == 5 || b == 7 ? b : 0;
}

std::uint16_t descriptorVersion(const std::uint8_t* d) {
    return static_cast<std::uint16_t>(d[28] << 8 | d[29]);
}

void setDescriptorVersion(std::uint8_t* d, std::uint16_t version) {
    d[28] = static_cast<std::uint8_t>(version >> 8);
    d[29] = static_cast<std::uint8_t>(version);
}

const sys::VideoMode& emulatedMode() {
    static const sys::VideoMode mode(sys::VideoTiming(1280, 1024, 60), 24);
    return mode;
}

std::array<std::uint8_t, 30> emulatedDescriptor(std::uint16_t version, const sys::VideoMode& mode) {
    // Bytes that neither call below sets stay zero, so descriptorBlanking() gives 0 for this
    // descriptor.
    std::array<std::uint8_t, 30> d{};
    encodeDescriptorHead(mode, d.data());
    setDescriptorVersion(d.data(), version);
    return d;
}

std::size_t answerEmulatedQuery(std::uint16_t version, const std::uint8_t* request,
                                std::size_t requestLength, std::uint8_t* reply,
                                std::size_t replyCapacity) {
    // Only a one-byte request of value 0 is answered, and the reply buffer must hold all 30 bytes;
    // otherwise nothing is written and the length is 0.
    if (requestLength != 1 || request == nullptr || request[0] != 0 || reply == nullptr ||
        replyCapacity < 30)
        return 0;
    const auto d = emulatedDescriptor(version);
    std::memcpy(reply, d.data(), d.size());
    return d.size();
}

// Splits memory into one or two pages. For 1280 x 1024 at 24 bits a frame is 3932160 bytes, so
// 8388608 bytes of memory give two pages of 4194304. Memory smaller than one frame still gives one
// page, so a caller must check the fit itself.
BoardPageLayout computeLayout(const sys::VideoMode& mode, std::int32_t memorySize) {
    const std::int64_t area = std::int64_t{mode.horizontal.active} * mode.vertical.active;
    const std::int64_t frame = mode.bitsPerPixel * area / 8;
    BoardPageLayout layout;
    // A mode of no pixels (a cleared timing) fits any number of times; it gets one page.
    layout.pages =
        frame <= 0 ? 1
                   : static_cast<std::int32_t>(std::clamp<std::int64_t>(memorySize / frame, 1, 2));
    layout.pageSize = memorySize / layout.pages;
    const std::int32_t half = layout.pageSize / 2;
    layout.plane16Stride = 2 * mode.horizontal.active;
    layout.plane8Stride = mode.horizontal.active;
    // Two bytes a pixel make this plane twice the area long, so starting one area before the
    // middle centres it there: 2097152 - 1310720 = 786432 in the example above.
    layout.plane16Offset = static_cast<std::int32_t>(half - area);
    layout.plane8Offset = static_cast<std::int32_t>(2 * std::int64_t{half} - area / 2);
    return layout;
}

} // namespace vx::nazo
