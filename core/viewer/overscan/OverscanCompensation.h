#pragma once
// How one output's picture is compensated on a monitor that does not show all of it: a mode
// that stands for another (asking for the adjusted mode sets the original one), and a border
// painted on the device screen: bands along the edges and an optional outline rectangle.

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/monitor/modes/DisplayMode.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>

namespace vx::viewer::nazo {

class OverscanCompensation : public virtual sys::Logger::Logged {
public:
    OverscanCompensation();
    OverscanCompensation(const sys::DisplayMode& originalMode,
                         const sys::DisplayMode& adjustedMode);
    OverscanCompensation(const OverscanCompensation& other);
    OverscanCompensation& operator=(const OverscanCompensation& other);

    // True when either mode has no size or both are the same.
    bool isModeAdjustmentInactive() const;
    // The modes count only when one side's adjustment is active; the border always counts.
    bool equals(const OverscanCompensation& other) const;
    bool differs(const OverscanCompensation& other) const { return !equals(other); }
    // The original mode (32 bits per pixel reported as 24) for the adjusted mode; any other
    // mode unchanged.
    sys::DisplayMode adjustMode(const sys::DisplayMode& mode) const;

    // Band colour, band width and height, outline x, y, width, height, thickness and colour.
    dez::update::CanvasMessage toCanvasMessage() const;
    // Takes the border and outline; the modes stay.
    void fromCanvasMessage(const dez::update::CanvasMessage& message);

    sys::DisplayMode originalMode;
    sys::DisplayMode adjustedMode;
    std::int32_t outlineX = 0;
    std::int32_t outlineY = 0;
    std::int32_t outlineWidth = 0;
    std::int32_t outlineHeight = 0;
    std::int32_t outlineColour = 0;
    std::int32_t outlineThickness = 0;
    std::int32_t borderColour = 0;
    std::int32_t thicknessH = 0;
    std::int32_t thicknessV = 0;

private:
    void copyValues(const OverscanCompensation& other);
};

} // namespace vx::viewer::nazo
