#pragma once
// How a simulated adapter's link may be told to go wrong, for the tests of the host's handling.

#include <cstddef>
#include <cstdint>

namespace vx::nazosim {

struct Misbehaviour {
    // Replies are kept back until released (they arrive late).
    bool holdReplies = false;
    // Replies are cut to this many bytes (0: whole), their length field fitted to the cut.
    std::size_t shortReplies = 0;
    // Replies carry this id instead of the request's (0xFFFF: the right one).
    std::uint16_t wrongId = 0xFFFF;
    // Every reply is sent twice.
    bool duplicateReplies = false;
    // Events are never sent.
    bool dropEvents = false;
    // Every message read is followed by another event: the host never finds the link empty.
    bool floodEvents = false;
};

} // namespace vx::nazosim
