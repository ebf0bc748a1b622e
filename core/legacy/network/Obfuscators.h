#pragma once
// The payload scramblers of the network output stream. Scrambling is NOT encryption: the keys are
// fixed, known to every device of the family and recoverable from any captured packet; it only
// keeps the payload from reading as plain draw commands. Anyone on the network path can read and
// forge the stream.
//
// A scrambler changes a data packet's payload from byte 1 to the end of the block's storage; byte
// 0 (the sequence byte) is left alone. Scrambling twice with the same sequence restores the
// block. The instances are read-only after construction and shared by every stream thread.

#include "core/platform/net/Stream.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vx::nazo {

class ObfuscatorBase {
public:
    virtual ~ObfuscatorBase() = default;
    virtual void scramble(sys::Block& block, std::uint8_t sequence) const = 0;
};

class ObfuscatorNull : public ObfuscatorBase {
public:
    void scramble(sys::Block& block, std::uint8_t sequence) const override;
};

// XORs the whole range with one key byte chosen by the sequence.
class ObfuscatorMavet : public ObfuscatorBase {
public:
    using Key = std::array<std::uint8_t, 256>;
    static const Key& defaultKey();

    explicit ObfuscatorMavet(const Key& key = defaultKey()) : key_(key) {}
    void scramble(sys::Block& block, std::uint8_t sequence) const override;

private:
    Key key_;
};

// XORs the range with a key stream from a 9-bit shift register, starting at a position chosen by
// the sequence. The stream is long enough for the largest block a datagram can carry, so no
// block size reads past its end.
class ObfuscatorGenerated : public ObfuscatorBase {
public:
    // Feedback taps as a 9-bit mask; bit 8 must be set (the register's own output), else the
    // register would empty itself. The default is the primitive x^9 + x^5 + 1.
    static constexpr std::uint16_t DefaultTaps = 0x110;
    // The largest scrambled range: the largest datagram payload (MTU 9000 - 28) less its
    // sequence byte.
    static constexpr std::uint32_t LongestRange = 9000 - 28 - 1;

    // Taps without bit 8 take the default; only 9 bits count.
    explicit ObfuscatorGenerated(std::uint16_t taps = DefaultTaps);
    void scramble(sys::Block& block, std::uint8_t sequence) const override;

    std::uint16_t startOf(std::uint8_t sequence) const { return startTable_[256 + sequence]; }

private:
    // The tests' view of its state.
    friend struct ObfuscatorGeneratedTestAccess;

    std::vector<std::uint8_t> stream_;
    std::array<std::uint16_t, 512> startTable_{};
};

// The process-wide instances. The keys are machine settings (group "Nazolib\Network": "MavetKey",
// 512 hexadecimal digits, and "GeneratedKeyTaps", the register's 9-bit feedback mask) read when
// each instance is first used; a missing or malformed value keeps the built-in key (logged).
const ObfuscatorNull& nullObfuscator();
const ObfuscatorMavet& mavetObfuscator();
const ObfuscatorGenerated& generatedObfuscator();

} // namespace vx::nazo
