#pragma once
// What a painter tells its display when the update engine pauses or resumes it.

#include <cstdint>

namespace vx::tk::posixvxm {

struct PainterEvent {
    static constexpr std::int32_t Pause = 0;
    static constexpr std::int32_t Resume = 1;

    std::int32_t value = Pause;
    // The viewers still reading a frame handed out when the engine raised the event.
    std::int32_t framesHeld = 0;
};

} // namespace vx::tk::posixvxm
