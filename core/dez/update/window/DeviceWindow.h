#pragma once
// The device window of the update framework (vx::dez::update::DeviceWindow): the canvas viewer
// of one adapter output. It turns each canvas-viewer call into a command for its dispatcher
// thread, which runs the output's strategy; the strategy's events come back out of this window's
// own event source, with the window as their source. The adapter's own device window of the
// current generations, vx::nazo::vx3::device::DeviceWindow, is such a strategy.
//
// Configuration calls (placement, surfaces, canvas state) wait until the dispatcher has executed
// them and answer false when the strategy failed them; render, signalIdle and deliverMessage
// only queue, and answer false when they could not. No call waits for a dispatcher whose thread
// has ended, and none waits longer than the call bound for one that is stuck (an adapter that
// stopped reading): it answers false with an error line, and the dispatcher carries the command
// out when it gets to it, from the copies the command holds. The destructor waits as long for
// the dispatcher to stop, then abandons a stuck one to its thread. One thread at a time makes the
// calls (the update engine's, or the device code's under a canvas viewer control's lock).

#include "core/dez/update/ICanvasViewer.h"
#include "core/dez/update/window/DeviceWindowDispatcher.h"
#include "core/sys/engines/ICommandQueue.h"

#include <memory>

namespace vx::dez::update {

class DeviceWindow : public ICanvasViewer,
                     public DeviceWindowTypes::Controller,
                     public sys::EventTemplate<canvasViewer::Event>::Handler {
public:
    using Command = deviceWindow::Command;
    using State = deviceWindow::State;
    using EventSource = sys::EventTemplate<canvasViewer::Event>::Source;
    static constexpr std::uint32_t SliceUs = 200000;
    // As long as the update engine waits for a viewer's answer before it gives the viewer up.
    static constexpr std::uint32_t CallBoundUs = 2000000;
    // The surface id no canvas uses: the canvas state's "no surface".
    static constexpr std::uint8_t NoSurface = 255;

    // Takes both and starts the dispatcher thread, which starts the strategy.
    DeviceWindow(std::unique_ptr<DeviceWindowStrategy> strategy,
                 std::unique_ptr<sys::ICommandQueue> commandQueue,
                 std::uint32_t callBoundUs = CallBoundUs);
    // Runs the commands still queued, stops the strategy on the dispatcher thread and ends it.
    // Every listener must have unsubscribed before.
    ~DeviceWindow() override;

    bool setPlacement(const CanvasPlacement& placement) override;
    bool addSurface(std::uint8_t id, const sys::Surface* view) override;
    bool removeSurface(std::uint8_t id) override;
    bool setCanvasState(const sys::CompositionMap& composition) override;
    bool render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                const FrameInfo& info) override;
    bool signalIdle() override;
    bool deliverMessage(const CanvasMessage& message) override;

    // The dispatcher's events, raised again with this window as their source.
    void handle(const sys::EventTemplate<canvasViewer::Event>::Source* source,
                const canvasViewer::Event& event) override;

    deviceWindow::State dispatcherState();

private:
    DeviceWindowDispatcher& dispatcher();
    bool queue(const deviceWindow::Command& command);
    bool synchronous(deviceWindow::Command command);

    const std::uint32_t callBoundUs_;
};

} // namespace vx::dez::update
