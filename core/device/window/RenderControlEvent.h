#pragma once
// A request to a head's device window from the head's control: kind 1 asks for a fresh frame
// (the monitor came back and shows nothing yet). The value carries no meaning.

#include <cstdint>

namespace vx::nazo::vx3::device {

struct RenderControlEvent {
    static constexpr std::int32_t Refresh = 1;

    std::int32_t kind = 0;
    std::int32_t value = 0;
};

} // namespace vx::nazo::vx3::device
