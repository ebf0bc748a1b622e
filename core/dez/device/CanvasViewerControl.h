#pragma once
// Forwards every canvas-viewer call, under its lock, to the current target (a device window),
// and records placement, surfaces, canvas state and the last message, so that a new target is
// brought up to date when it is attached. A render still owed by the old target is answered as
// done when the new one is attached, so the engine never waits for a frame nobody will report.
//
// The target's events are handled on their raising thread without the control's lock (the
// device code holds that lock while it destroys a detached window, which waits for the window's
// dispatcher, one of the raising threads). The outstanding render has a small lock of its own,
// taken by render, attach and the handler alike, so a late "done" of one frame can never clear
// the next. A "done" for a frame that is not outstanding (a target answering twice) is dropped:
// passed on, it would end the engine's next frame while the device still draws it.

#include "core/dez/device/ICanvasViewerControl.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace vx::nazo::vx3::device {

class CanvasViewerControl : public ICanvasViewerControl,
                            public virtual sys::Logger::Logged,
                            public sys::EventTemplate<dez::update::canvasViewer::Event>::Handler {
public:
    using Event = dez::update::canvasViewer::Event;
    static constexpr std::size_t SurfaceSlots = 255;

    explicit CanvasViewerControl(dez::update::ICanvasViewer* initialTarget);
    ~CanvasViewerControl() override;

    bool setPlacement(const dez::update::CanvasPlacement& placement) override;
    // Surface id 255 is refused: it names no surface.
    bool addSurface(std::uint8_t id, const sys::Surface* view) override;
    bool removeSurface(std::uint8_t id) override;
    bool setCanvasState(const sys::CompositionMap& composition) override;
    // False without a target, or when the target did not take the frame; nothing is owed then.
    bool render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                const dez::update::FrameInfo& info) override;
    bool signalIdle() override;
    bool deliverMessage(const dez::update::CanvasMessage& message) override;

    std::unique_ptr<LockedCanvasViewerControl> lock() override;
    void attach(dez::update::ICanvasViewer* target) override;
    std::int32_t detach() override;

    // The target's events, raised again with the control as their source.
    void handle(const sys::EventTemplate<Event>::Source* source, const Event& event) override;

private:
    // The tests' view of the render owed.
    friend struct CanvasViewerControlTestAccess;

    void replay();

    sys::CriticalSection lock_;
    dez::update::ICanvasViewer* target_ = nullptr;
    std::unique_ptr<sys::EventTemplate<Event>::Listen> subscription_;
    mutable sys::CriticalSection outstandingLock_;
    bool outstanding_ = false;
    std::uint32_t outstandingFrame_ = 0;
    dez::update::CanvasPlacement placement_;
    std::array<const sys::Surface*, SurfaceSlots> surfaces_{};
    // A copy: the engine's own map changes with every update operation, on the engine's thread,
    // while device code attaches a window on its own.
    std::optional<sys::CompositionMap> canvasState_;
    bool hasMessage_ = false;
    dez::update::CanvasMessage message_;
};

class CanvasViewerControlFactory : public ICanvasViewerControlFactory {
public:
    std::unique_ptr<ICanvasViewerControl>
    create(dez::update::ICanvasViewer* initialTarget) override;
};

} // namespace vx::nazo::vx3::device
