/*
 * Keeps the state of one display and brings it up to date from another display object. The setters
 * store what they are given even when it does not fit together; mode and attachment mismatches are
 * only logged. updateFrom compares field by field, copies what differs and gathers flags and a log
 * text on the way, so that listeners get a single event after the whole state is in place. The
 * text functions at the end render that state for logs.
 */
#include "setup/support/display/DesktopDisplay.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <sstream>

namespace vx::sys::display {

namespace {

// One zero dimension is enough to count as empty, so 1920 x 0 is empty too.
bool displayEmpty(const DesktopMode& mode) {
    return mode.width == 0 || mode.height == 0;
}

std::string displayModeText(const DesktopMode& mode) {
    return DesktopMode::toString(mode);
}

} // namespace

DesktopDisplay::DesktopDisplay(const std::vector<DesktopDisplay*>* siblings)
    : Logged("DesktopDisplay", std::string()), siblings_(siblings) {}

// The result comes from the virtual mode alone; the real mode is consulted only to assert that a
// display with a usable mode has a usable virtual one as well.
DisplaySize DesktopDisplay::size() const {
    if ((virtualMode_.width == 0 || virtualMode_.height == 0) && mode_.width != 0 &&
        mode_.height != 0)
        VX_ASSERT_FAILED("a virtual mode for a display with a mode");
    return DisplaySize{virtualMode_.width, virtualMode_.height};
}

// The check looks at the flag as it is now, so a caller that sets up a display gives it its mode
// before attaching it; the other order logs an error. The mode is stored either way.
void DesktopDisplay::setMode(const DesktopMode& mode) {
    if (attached_ && displayEmpty(mode))
        VX_LOG(Logger::Error) << "an attached display gets the empty mode " << mode;
    mode_ = mode;
}

void DesktopDisplay::setVirtualMode(const DesktopMode& mode) {
    if (attached_ && displayEmpty(mode_))
        VX_LOG(Logger::Error) << "an attached display without a mode gets a virtual mode";
    virtualMode_ = mode;
}

void DesktopDisplay::setAttached(bool attached) {
    if (attached && displayEmpty(mode_))
        VX_LOG(Logger::Error) << "a display without a mode is attached";
    attached_ = attached;
}

// Sorting gives lists loaded in different orders the same sequence, which matters because equals
// and updateFrom compare the vectors element by element.
void DesktopDisplay::setAvailableModes(const std::vector<DesktopMode>& modes) {
    availableModes_ = modes;
    std::stable_sort(availableModes_.begin(), availableModes_.end());
}

// Only the pointer is kept and never deleted here, so the identity has to outlive the display. The
// short text becomes the logging context, or an empty one without an identity.
void DesktopDisplay::setDisplayId(DisplayId* id) {
    displayId_ = id;
    setContext(id == nullptr ? std::string() : id->toShortString());
}

// Demotes before promoting, so the siblings never hold two primaries through this call. The
// display itself may be in the list: if it was primary already, it is cleared and set again.
// Without a sibling list only its own flag changes. No event is raised.
void DesktopDisplay::makePrimary() {
    if (siblings_ != nullptr) {
        for (DesktopDisplay* sibling : *siblings_) {
            if (sibling->isPrimary())
                sibling->setPrimary(false);
        }
    }
    setPrimary(true);
}

// Identities are compared as pointers, so two displays match only if they share the same DisplayId
// object. The error state counts as well.
bool DesktopDisplay::equals(const DesktopDisplay& other) const {
    return primary_ == other.primary_ && attached_ == other.attached_ &&
           displayId_ == other.displayId_ && position_ == other.position_ && mode_ == other.mode_ &&
           virtualMode_ == other.virtualMode_ && availableModes_ == other.availableModes_ &&
           getError() == other.getError();
}

bool DesktopDisplay::isBlank() const {
    return position_ == DisplayPosition() && mode_ == DesktopMode() &&
           virtualMode_ == DesktopMode() && availableModes_.empty();
}

void DesktopDisplay::updateFrom(const DesktopDisplay& other) {
    setDisplayId(other.displayId_);
    // Has to be taken before the fields are copied, since afterwards a newly created display would
    // no longer look blank.
    const bool blank = isBlank();
    // Example: a display that becomes primary and attached and gets a new mode and virtual mode,
    // with position and mode list unchanged, ends with 0x01 | 0x20 | 0x02 | 0x08 = 0x2B. Mode and
    // virtual mode share one flag. The fields are written directly, past the setters and their log
    // messages.
    std::uint32_t flags = DisplayAlways;
    std::string changes;
    if (primary_ != other.primary_) {
        primary_ = other.primary_;
        changes += primary_ ? ", is now primary" : ", is no longer primary";
        flags |= primary_ ? DisplayBecamePrimary : DisplayLostPrimary;
    }
    if (!(position_ == other.position_)) {
        position_ = other.position_;
        changes += ", has changed position";
        flags |= DisplayPositionChanged;
    }
    if (!(mode_ == other.mode_)) {
        mode_ = other.mode_;
        changes += ", has changed mode";
        flags |= DisplayModeChanged;
    }
    if (!(virtualMode_ == other.virtualMode_)) {
        virtualMode_ = other.virtualMode_;
        changes += ", has changed virtual mode";
        flags |= DisplayModeChanged;
    }
    if (availableModes_ != other.availableModes_) {
        availableModes_ = other.availableModes_;
        changes += ", has changed list of available modes";
        flags |= DisplayModesChanged;
    }
    if (attached_ != other.attached_) {
        attached_ = other.attached_;
        changes += attached_ ? ", is now attached" : ", is now detached";
        flags |= attached_ ? DisplayAttached : DisplayDetached;
    }
    // The error is taken over before the early return, but adds nothing to the changes: a new
    // error or identity alone raises no event.
    setError(other.getError(), true);
    if (changes.empty())
        return;
    // The first filling of a blank display is not logged as a change, though its event is still
    // sent.
    if (!blank)
        VX_LOG(Logger::Debug) << getFullName() << changes;
    EventTemplate<DesktopDisplayEvent>::Source::notify(DesktopDisplayEvent{flags});
}

std::string DesktopDisplay::toString(unsigned flags) const {
    const char* const sep = (flags & TextLines) ? "\n" : " ";
    const bool labels = (flags & TextLabels) != 0;
    std::ostringstream out;
    if (flags & TextLongIdentity) {
        out << (displayId_ != nullptr ? displayId_->toString() : std::string("(no identity)"));
    } else {
        if (labels)
            out << "Device Name : ";
        out << (displayId_ != nullptr ? displayId_->deviceName() : std::string("(no identity)"));
    }
    out << sep << (primary_ ? "primary" : "non-primary") << sep
        << (attached_ ? "attached" : "detached") << sep;
    out << (labels ? "Position : " : "") << position_ << sep;
    out << (labels ? "Current Mode : " : "") << displayModeText(mode_) << sep;
    out << (labels ? "Current Virtual Mode : " : "") << displayModeText(virtualMode_) << sep;
    if (flags & TextModeList) {
        std::string prefix;
        std::string suffix;
        if (labels) {
            out << "Available Modes :";
            prefix = " ";
            // "Available Modes :" is 17 characters long, so 17 blanks plus the one already in the
            // prefix put each mode in column 19, where it would stand right after the label.
            if (flags & TextLines) {
                prefix += std::string(17, ' ');
                suffix = "\n";
                out << "\n";
            }
        }
        for (const DesktopMode& available : availableModes_)
            out << prefix << displayModeText(available) << suffix;
        out << sep;
    } else {
        out << availableModes_.size() << " modes" << sep;
    }
    return out.str();
}

std::ostream& operator<<(std::ostream& stream, const DesktopDisplay& display) {
    return stream << (display.displayId() != nullptr ? display.displayId()->toShortString()
                                                     : std::string("(no identity)"));
}

} // namespace vx::sys::display
