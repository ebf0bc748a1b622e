#pragma once
// What a virtual display tells the desktop manager.

#include <array>
#include <cstdint>

namespace vx::tk::posixvxm {

struct VirtualDisplayEvent {
    enum Kind : std::int32_t {
        Announce = 1,        // the monitor can be announced to the host
        FrameTaken = 3,      // informational
        BufferReusable = 4,  // informational; value is the buffer index
        DrawNext = 5,        // the host may draw the next frame
        ConnectionValue = 6, // connection carries the viewer's connection value
    };

    std::int32_t kind = 0;
    std::uint32_t target = 0;
    std::int32_t value = 0;
    // Kind 6 only; its first 32-bit word is the output kind. Zero in every other kind.
    std::array<std::uint8_t, 16> connection{};
};

} // namespace vx::tk::posixvxm
