#pragma once
// The host's side of a device's back-channel ring, as every status packet shows it: byte 2 the
// ring size R, byte 3 the wrap count W (modulo 256), byte 4 the write position P, then the R ring
// bytes. The bytes between the last read position and W * R + P are new; they gather in a store
// of 4000 bytes until the caller reads them.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vx::nazo {

class NtpBackChannel {
public:
    static constexpr std::uint32_t StoreSize = 4000;
    static constexpr std::size_t HeaderSize = 5;

    struct Outcome {
        bool taken = false;        // a well-formed packet
        std::int32_t lost = 0;     // bytes the ring overwrote before we saw them
        std::uint32_t dropped = 0; // stored bytes discarded to make room
    };

    // A packet shorter than its header, or than the ring it announces, is refused (its missing
    // bytes would be whatever the receive block held before).
    static bool wellFormed(const std::uint8_t* packet, std::size_t length) {
        return length >= HeaderSize && length >= HeaderSize + packet[2];
    }

    // Starts from the ring's present position with an empty store (the handshake).
    void reset(const std::uint8_t* packet, std::size_t length);
    Outcome take(const std::uint8_t* packet, std::size_t length);
    // Moves up to size stored bytes out; the count.
    std::uint32_t read(std::uint8_t* buffer, std::uint64_t size);
    std::uint32_t stored() const { return fill_; }

private:
    std::array<std::uint8_t, StoreSize> store_{};
    std::uint32_t fill_ = 0;
    std::int32_t readPosition_ = 0;
};

} // namespace vx::nazo
