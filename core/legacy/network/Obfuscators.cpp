/*
 * Masks packet payloads by XOR with key bytes chosen by the packet's sequence byte. One scheme
 * applies a single table byte to the whole payload, another walks a precomputed shift-register
 * stream, and a third changes nothing. Keys come from machine settings or built-in values when a
 * shared instance is first requested, so later changes to the settings do not reach a running
 * process.
 */
#include "core/legacy/network/Obfuscators.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/text/HexText.h"

#include <string>

namespace vx::nazo {

namespace {

// The range a scrambler covers: payload byte 1 to the end of the storage.
std::size_t obfuscatorRangeStart(const sys::Block& block) {
    return static_cast<std::size_t>(block.offset) + 1;
}

constexpr std::uint16_t obfuscatorStartState = 0x1A5;

// Advances the register by three single-bit shifts, feeding back the parity of the tapped bits.
std::uint16_t obfuscatorStep(std::uint16_t state, std::uint16_t taps) {
    // The inner loop clears the lowest tapped bit and toggles the parity until none is left. From
    // 0x1A5 with taps 0x110 the three shifts give 0x14B, 0x097 and 0x12F.
    for (int i = 0; i < 3; ++i) {
        std::uint16_t tapped = state & taps;
        std::uint16_t bit = 0;
        for (; tapped != 0; tapped &= static_cast<std::uint16_t>(tapped - 1))
            bit ^= 1;
        state = static_cast<std::uint16_t>(((state << 1) | bit) & 0x1FF);
    }
    return state;
}

// Takes 64 bits so that a negative or oversized setting is rejected before it is narrowed to 16.
bool obfuscatorTapsUsable(std::int64_t taps) {
    return taps > 0 && taps <= 0x1FF && (taps & 0x100) != 0;
}

sys::Logger::Logged& obfuscatorLog() {
    static sys::Logger::Logged log("Obfuscator");
    return log;
}

ObfuscatorMavet::Key mavetKeyFromSettings() {
    sys::option::RegistryDataStore network("Nazolib\\Network", false);
    sys::option::String key("MavetKey", "", "key table of the Mavet payload scrambler", "hex");
    key.setMachineOnly(true);
    key.load(network);
    const std::string& text = key.get();
    if (text.empty())
        return ObfuscatorMavet::defaultKey();
    ObfuscatorMavet::Key table{};
    // Two digits make a byte ("3F" is 3 * 16 + 15 = 63), so 256 bytes need exactly 512 digits. One
    // bad digit discards the whole table rather than leaving it half filled.
    if (text.size() != 512) {
        VX_LOG_AT(obfuscatorLog(), sys::Logger::Warn)
            << "MavetKey is not 512 hexadecimal digits; the built-in key is used";
        return ObfuscatorMavet::defaultKey();
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int high = sys::hexDigitValue(text[2 * i]);
        const int low = sys::hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            VX_LOG_AT(obfuscatorLog(), sys::Logger::Warn)
                << "MavetKey holds a non-hexadecimal digit; the built-in key is used";
            return ObfuscatorMavet::defaultKey();
        }
        table[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return table;
}

std::uint16_t generatedTapsFromSettings() {
    sys::option::RegistryDataStore network("Nazolib\\Network", false);
    sys::option::Int taps("GeneratedKeyTaps", ObfuscatorGenerated::DefaultTaps,
                          "feedback taps of the generated payload scrambler", "mask");
    taps.setMachineOnly(true);
    taps.load(network);
    if (!obfuscatorTapsUsable(taps.get())) {
        VX_LOG_AT(obfuscatorLog(), sys::Logger::Warn)
            << "GeneratedKeyTaps " << taps.get() << " is not a 9-bit mask with bit 8 set; "
            << "the built-in taps are used";
        return ObfuscatorGenerated::DefaultTaps;
    }
    return static_cast<std::uint16_t>(taps.get());
}

} // namespace

void ObfuscatorNull::scramble(sys::Block&, std::uint8_t) const {}

const ObfuscatorMavet::Key& ObfuscatorMavet::defaultKey() {
    static const Key key = [] {
        Key table{};
        // The unsigned product wraps modulo 2^32 and bits 16 to 23 of each value become a key
        // byte, so the table comes out the same on every run.
        std::uint32_t x = 0x6D617665;
        for (auto& byte : table) {
            x = x * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(x >> 16);
        }
        return table;
    }();
    return key;
}

void ObfuscatorMavet::scramble(sys::Block& block, std::uint8_t sequence) const {
    // A byte index cannot leave the 256-entry table.
    const std::uint8_t k = key_[sequence];
    for (std::size_t i = obfuscatorRangeStart(block); i < block.bytes.size(); ++i)
        block.bytes[i] ^= k;
}

ObfuscatorGenerated::ObfuscatorGenerated(std::uint16_t taps) {
    if (!obfuscatorTapsUsable(taps))
        taps = DefaultTaps;
    std::uint16_t reg = obfuscatorStartState;
    // Every start position lies below 512, so the stream covers the longest range from any.
    stream_.resize(512 + LongestRange);
    for (std::size_t i = 0; i < stream_.size(); ++i) {
        stream_[i] = static_cast<std::uint8_t>(reg);
        // Records where the register holds each value with bit 8 set. The default taps run through
        // all 511 nonzero states, so step 511 meets 0x1A5 again and replaces its position 0 with
        // 511. Taps with a shorter cycle leave unmet entries at 0, which is still a valid start.
        if (i < 512 && (reg & 0x100) != 0)
            startTable_[reg] = static_cast<std::uint16_t>(i);
        reg = obfuscatorStep(reg, taps);
    }
}

void ObfuscatorGenerated::scramble(sys::Block& block, std::uint8_t sequence) const {
    const std::size_t start = obfuscatorRangeStart(block);
    // Guards the unsigned subtraction below, which would wrap for a block shorter than its start.
    if (block.bytes.size() <= start)
        return;
    std::size_t position = startOf(sequence);
    // From the furthest start, 511, the 9483-byte stream has 8972 bytes left, one more than
    // LongestRange.
    if (block.bytes.size() - start > stream_.size() - position) {
        // Longer than any datagram: a fault of the caller, never a read past the key.
        VX_LOG_AT(obfuscatorLog(), sys::Logger::Error)
            << "block of " << block.bytes.size() << " bytes is too long to scramble";
        return;
    }
    for (std::size_t i = start; i < block.bytes.size(); ++i)
        block.bytes[i] ^= stream_[position++];
}

// A function-local static outlives the streams that keep just a pointer to it.
const ObfuscatorNull& nullObfuscator() {
    static const ObfuscatorNull instance;
    return instance;
}

const ObfuscatorMavet& mavetObfuscator() {
    static const ObfuscatorMavet instance(mavetKeyFromSettings());
    return instance;
}

const ObfuscatorGenerated& generatedObfuscator() {
    static const ObfuscatorGenerated instance(generatedTapsFromSettings());
    return instance;
}

} // namespace vx::nazo
