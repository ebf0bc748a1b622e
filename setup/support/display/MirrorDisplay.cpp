/*
 * Renders a mirror display as text, with the bits of flags choosing the separator, the labels and
 * the long form of the identity.
 */
#include "setup/support/display/MirrorDisplay.h"

#include <sstream>

namespace vx::sys::display {

std::string MirrorDisplay::toString(unsigned flags) const {
    const char* const sep = (flags & TextLines) ? "\n" : " ";
    const bool labels = (flags & TextLabels) != 0;
    std::ostringstream out;
    out << (labels ? "Device Name : " : "");
    if (displayId_ == nullptr)
        out << "(no identity)";
    else
        out << ((flags & TextLongIdentity) ? displayId_->toString() : displayId_->deviceName());
    // A separator also follows the last field, so with TextLines the text ends in a newline.
    out << sep << (labels ? "Current Mode : " : "") << DesktopMode::toString(mode_) << sep;
    out << (labels ? "Enabled : " : "") << (enabled_ ? "Yes" : "No") << sep;
    return out.str();
}

} // namespace vx::sys::display
