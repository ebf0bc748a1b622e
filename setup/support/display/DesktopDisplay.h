#pragma once
// One display device of the desktop model: its identity, primary and attached flags, position,
// mode, the mode as the desktop sees it, and the modes it offers. It reports its own changes as
// a DesktopDisplayEvent when it is brought up to date from a freshly loaded display.
//
// No lock: a model and its displays belong to one thread at a time; the event source calls its
// handlers on that thread.

#include "core/sys/libutils/event/EventTemplate.h"
#include "setup/support/display/DesktopMode.h"
#include "setup/support/display/DisplayId.h"
#include "setup/support/display/DisplayRect.h"
#include "setup/support/display/ErrorState.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vx::sys::display {

// The set of what changed in one update; DisplayAlways is always set.
struct DesktopDisplayEvent {
    std::uint32_t flags = 0;
};
enum DesktopDisplayChange : std::uint32_t {
    DisplayAlways = 0x01,
    DisplayModeChanged = 0x02,
    DisplayPositionChanged = 0x04,
    DisplayAttached = 0x08,
    DisplayDetached = 0x10,
    DisplayBecamePrimary = 0x20,
    DisplayLostPrimary = 0x40,
    DisplayModesChanged = 0x80,
};

class IDesktopDisplay : public IDisplayRect, public EventTemplate<DesktopDisplayEvent>::Source {
public:
    virtual void makePrimary() = 0;
    virtual DesktopMode mode() const = 0;
    virtual void setMode(const DesktopMode& mode) = 0;
    virtual bool isAttached() const = 0;
    virtual void setAttached(bool attached) = 0;
    virtual std::vector<DesktopMode> availableModes() const = 0;
    virtual DisplayId* displayId() const = 0;
};

class DesktopDisplay : public ErrorState, public IDesktopDisplay {
public:
    // The siblings are the owning model's displays, which makePrimary walks; not owned.
    explicit DesktopDisplay(const std::vector<DesktopDisplay*>* siblings);
    DesktopDisplay(const DesktopDisplay&) = delete;
    DesktopDisplay& operator=(const DesktopDisplay&) = delete;

    bool isPrimary() const override { return primary_; }
    // The virtual mode's size.
    DisplaySize size() const override;
    DisplayPosition position() const override { return position_; }
    void setPosition(DisplayPosition position) override { position_ = position; }
    std::string toString(unsigned flags) const override;

    void makePrimary() override;
    DesktopMode mode() const override { return mode_; }
    void setMode(const DesktopMode& mode) override;
    bool isAttached() const override { return attached_; }
    void setAttached(bool attached) override;
    std::vector<DesktopMode> availableModes() const override { return availableModes_; }
    DisplayId* displayId() const override { return displayId_; }

    virtual DesktopMode virtualMode() const { return virtualMode_; }
    virtual void setVirtualMode(const DesktopMode& mode);
    virtual void setDisplayId(DisplayId* id);
    virtual void setPrimary(bool primary) { primary_ = primary; }

    // Sorted by width, height, depth, then rate; duplicates stay.
    void setAvailableModes(const std::vector<DesktopMode>& modes);

    bool equals(const DesktopDisplay& other) const;
    // Takes the other's values and raises one event with what changed, if anything did.
    void updateFrom(const DesktopDisplay& other);

private:
    bool isBlank() const;

    const std::vector<DesktopDisplay*>* siblings_;
    DisplayId* displayId_ = nullptr;
    bool primary_ = false;
    DisplayPosition position_;
    DesktopMode mode_;
    DesktopMode virtualMode_;
    std::vector<DesktopMode> availableModes_;
    bool attached_ = false;
};

// The identity's short text.
std::ostream& operator<<(std::ostream& stream, const DesktopDisplay& display);

} // namespace vx::sys::display
