/*
 * Keeps the state of a mirror display behind a small interface. The setters only store values;
 * none of them calls the system. The size is taken from the mode on each call, so the two cannot
 * disagree.
 */
#pragma once
// One mirroring-driver display device: its identity, mode and enabled flag.

#include "core/sys/logger/Logged.h"
#include "setup/support/display/DesktopMode.h"
#include "setup/support/display/DisplayId.h"
#include "setup/support/display/DisplayRect.h"

#include <string>

namespace vx::sys::display {

class IMirrorDisplay {
public:
    virtual ~IMirrorDisplay() = default;
    virtual DisplaySize size() const = 0;
    virtual DesktopMode mode() const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual std::string toString(unsigned flags) const = 0;
};

class MirrorDisplay : public IMirrorDisplay, public Logger::Logged {
public:
    MirrorDisplay() : Logged("MirrorDisplay") {}
    // Plain copying is barred; copyFrom takes over the state of another object explicitly.
    MirrorDisplay(const MirrorDisplay&) = delete;
    MirrorDisplay& operator=(const MirrorDisplay&) = delete;

    DisplaySize size() const override { return DisplaySize{mode_.width, mode_.height}; }
    DesktopMode mode() const override { return mode_; }
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    std::string toString(unsigned flags) const override;

    virtual DisplayId* displayId() const { return displayId_; }
    virtual void setMode(const DesktopMode& mode) { mode_ = mode; }
    virtual void setDisplayId(DisplayId* id) { displayId_ = id; }

    // Identities are compared by address: two separate DisplayId objects with the same content
    // make the displays unequal.
    bool equals(const MirrorDisplay& other) const {
        return enabled_ == other.enabled_ && displayId_ == other.displayId_ && mode_ == other.mode_;
    }
    // Afterwards both objects point to the same identity, which has to outlive them both.
    void copyFrom(const MirrorDisplay& other) {
        enabled_ = other.enabled_;
        displayId_ = other.displayId_;
        mode_ = other.mode_;
    }

private:
    // Not owned: it is null until set and is not deleted here.
    DisplayId* displayId_ = nullptr;
    DesktopMode mode_;
    bool enabled_ = false;
};

} // namespace vx::sys::display
