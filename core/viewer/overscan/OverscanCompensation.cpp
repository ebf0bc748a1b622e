/*
 * Carries two independent things for one output: a pair of modes, where a request for the adjusted
 * one is answered with the original, and the numbers of a painted border with its outline. The
 * border travels as a canvas message of nine values in fixed order, which also serves as the basis
 * for comparing two borders. Copy construction and assignment share one routine that copies the
 * values alone.
 */
#include "core/viewer/overscan/OverscanCompensation.h"

namespace vx::viewer::nazo {

namespace {
bool hasSize(const sys::DisplayMode& mode) {
    return mode.width != 0 && mode.height != 0;
}
} // namespace

OverscanCompensation::OverscanCompensation() : sys::Logger::Logged("OverscanCompensation") {}

OverscanCompensation::OverscanCompensation(const sys::DisplayMode& original,
                                           const sys::DisplayMode& adjusted)
    : sys::Logger::Logged("OverscanCompensation"), originalMode(original), adjustedMode(adjusted) {}

// The virtual bases are set up by this constructor itself, so both are named here; the values then
// follow through copyValues.
OverscanCompensation::OverscanCompensation(const OverscanCompensation& other)
    : sys::Identity(other), sys::Logger::Logged(other) {
    copyValues(other);
}

OverscanCompensation& OverscanCompensation::operator=(const OverscanCompensation& other) {
    if (this != &other)
        copyValues(other);
    return *this;
}

// A new field must be added here as well, or copies and assignments silently lose it. Assignment
// leaves the target's identity and logger as they were.
void OverscanCompensation::copyValues(const OverscanCompensation& other) {
    originalMode = other.originalMode;
    adjustedMode = other.adjustedMode;
    outlineX = other.outlineX;
    outlineY = other.outlineY;
    outlineWidth = other.outlineWidth;
    outlineHeight = other.outlineHeight;
    outlineColour = other.outlineColour;
    outlineThickness = other.outlineThickness;
    borderColour = other.borderColour;
    thicknessH = other.thicknessH;
    thicknessV = other.thicknessV;
}

bool OverscanCompensation::isModeAdjustmentInactive() const {
    return !hasSize(adjustedMode) || !hasSize(originalMode) || adjustedMode == originalMode;
}

bool OverscanCompensation::equals(const OverscanCompensation& other) const {
    // Two inactive adjustments count as alike even when their modes differ: an empty pair and
    // 1920x1080 standing for itself are then compared by border only.
    if (!(isModeAdjustmentInactive() && other.isModeAdjustmentInactive()) &&
        (originalMode != other.originalMode || adjustedMode != other.adjustedMode))
        return false;
    return toCanvasMessage() == other.toCanvasMessage();
}

sys::DisplayMode OverscanCompensation::adjustMode(const sys::DisplayMode& mode) const {
    if (mode != adjustedMode) {
        VX_LOG(sys::Logger::Debug)
            << "Mode " << mode << " is not the adjusted mode " << adjustedMode << ": unchanged";
        return mode;
    }
    // The depth is changed in a copy, so the stored original keeps its 32: 1920x1080 at 32 bits is
    // returned as 24, while a 16-bit original passes unchanged.
    sys::DisplayMode original = originalMode;
    if (original.bitsPerPixel == 32)
        original.bitsPerPixel = 24;
    VX_LOG(sys::Logger::Debug) << "Adjusted mode " << mode << " stands for " << original;
    return original;
}

dez::update::CanvasMessage OverscanCompensation::toCanvasMessage() const {
    // The order is shared with fromCanvasMessage, from the border colour at index 0 to the outline
    // colour at index 8, and differs from the order of the fields. Change both methods together.
    return {{borderColour, thicknessH, thicknessV, outlineX, outlineY, outlineWidth, outlineHeight,
             outlineThickness, outlineColour}};
}

void OverscanCompensation::fromCanvasMessage(const dez::update::CanvasMessage& message) {
    borderColour = message.values[0];
    thicknessH = message.values[1];
    thicknessV = message.values[2];
    outlineX = message.values[3];
    outlineY = message.values[4];
    outlineWidth = message.values[5];
    outlineHeight = message.values[6];
    outlineThickness = message.values[7];
    outlineColour = message.values[8];
}

} // namespace vx::viewer::nazo
