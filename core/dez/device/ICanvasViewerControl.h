#pragma once
// The stable canvas viewer of a current-generation adapter output: it stays attached to the
// canvas while the device code replaces the output's device window behind it.

#include "core/dez/update/ICanvasViewer.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::device {

class LockedCanvasViewerControl;

class ICanvasViewerControl : public dez::update::ICanvasViewer {
public:
    ~ICanvasViewerControl() override = default;
    // Holds the control's lock until the returned object is destroyed; no engine call passes
    // meanwhile.
    virtual std::unique_ptr<LockedCanvasViewerControl> lock() = 0;
    // For the holder of the lock: a target is required (never null). The new target is brought
    // up to date with what the control recorded.
    virtual void attach(dez::update::ICanvasViewer* target) = 0;
    // For the holder of the lock: the recorded state stays. Answers 0.
    virtual std::int32_t detach() = 0;
};

// A scoped hold on a control's lock; the device code swaps targets through it.
class LockedCanvasViewerControl {
public:
    LockedCanvasViewerControl(ICanvasViewerControl& control, sys::CriticalSection& lock);
    virtual ~LockedCanvasViewerControl();
    LockedCanvasViewerControl(const LockedCanvasViewerControl&) = delete;
    LockedCanvasViewerControl& operator=(const LockedCanvasViewerControl&) = delete;

    virtual void attach(dez::update::ICanvasViewer* target);
    virtual std::int32_t detach();

private:
    sys::ScopedLock lock_;
    ICanvasViewerControl& control_;
};

class ICanvasViewerControlFactory {
public:
    virtual ~ICanvasViewerControlFactory() = default;
    // A control already attached to the initial target (never null).
    virtual std::unique_ptr<ICanvasViewerControl>
    create(dez::update::ICanvasViewer* initialTarget) = 0;
};

} // namespace vx::nazo::vx3::device
