// The source side of a viewer: the source's events, the requests the viewer sends back, and the
// device window's place on the source's canvas.

#include "core/dez/canvas/ISourceCanvas.h"
#include "core/dez/events/ViewerEvent.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/WindowsVersion.h"
#include "core/viewer/canvas/PlacementRule.h"
#include "core/viewer/viewer/NazoViewer.h"

namespace vx::viewer::nazo {

// Runs on the provider thread and hands each kind of source event to the step that owns it. Kinds
// without a case are logged and otherwise ignored.
void NazoViewer::handleSourceEvent(const dez::SourceEvent& event) {
    VX_LOG(sys::Logger::Debug) << "Source event " << event;
    switch (event.kind) {
    case dez::SourceEvent::RequestViewerCapabilities:
        requestModeFromSource();
        break;
    case dez::SourceEvent::NotifyMode:
        setSourceMode(event.mode, event.position);
        break;
    case dez::SourceEvent::NotifyCanvas:
        setCanvas(event.canvas);
        break;
    case dez::SourceEvent::NotifyState:
        setSourceState(event.state);
        break;
    case dez::SourceEvent::NotifyRotation:
        modeSetter_->setRotation(event.rotation, event.rotationDetail != 0);
        break;
    default:
        break;
    }
}

// The pending flag makes the next valid mode ask for a canvas and state again, even while a canvas
// is still held.
void NazoViewer::requestModeFromSource() {
    requestPending_ = true;
    capabilitiesChanged();
}

void NazoViewer::setSourceMode(const sys::DisplayMode& mode, const dez::SourcePoint& position) {
    VX_LOG(sys::Logger::Debug) << "Source mode " << mode << " at " << position.x << ","
                               << position.y;
    // A mode without an area only marks the mode invalid. The stored mode, the position and a
    // pending request stay as they were for the next usable mode.
    if (mode.width == 0 || mode.height == 0) {
        blanker_->setModeValid(false);
        return;
    }
    const SourceMode values{mode.width, mode.height, mode.bitsPerPixel, mode.refresh};
    // The comparison needs the old position, so it comes before position_ is overwritten. A
    // changed mode or position is invalid while the mode setter takes it over; an identical repeat
    // skips that step.
    if (values != modeSetter_->getMode() || !(position == position_))
        blanker_->setModeValid(false);
    modeSetter_->setMode(values);
    position_ = position;
    blanker_->setModeValid(true);
    listenToDeviceWindow();
    // With a canvas held and no request pending, a repeated mode sends nothing back to the source.
    if (!canvas_ || requestPending_) {
        requestPending_ = false;
        send(dez::ViewerEvent::requestCanvas());
        send(dez::ViewerEvent::requestState());
    }
}

// Takes over a new canvas, or none when null. The same canvas given twice changes nothing, so the
// window is not detached needlessly.
void NazoViewer::setCanvas(const std::shared_ptr<dez::IViewerCanvas>& canvas) {
    VX_LOG(sys::Logger::Info) << (canvas ? "Canvas given" : "No canvas");
    if (canvas == canvas_)
        return;
    // Must come before the assignment, because detaching works on the canvas still in canvas_.
    detachFromCanvas();
    canvas_ = canvas;
    blanker_->setCanvasAttached(canvas_ != nullptr);
    listenToDeviceWindow();
}

void NazoViewer::setSourceState(const dez::State& state) {
    blanker_->setSourceOn(state.state == dez::State::StateOn && state.error == 0);
}

void NazoViewer::detachFromCanvas() {
    if (!canvas_)
        return;
    VX_LOG(sys::Logger::Debug) << "Detaching the device window";
    canvas_->detachViewer(&control_->getDeviceWindow());
}

// Places the device window from the device's active size, the source's mode and position, and the
// current rotation. Without a canvas it does nothing.
void NazoViewer::attachToCanvas() {
    if (!canvas_)
        return;
    const SourceMode mode = modeSetter_->getMode();
    const sys::VideoMode current = control_->getCurrentMode();
    const dez::update::CanvasPlacement placement =
        computePlacement({current.horizontal.active, current.vertical.active, mode[0], mode[1],
                          position_.x, position_.y, modeSetter_->getRotation()});
    if (isAttachable(placement)) {
        // A refusal is logged and goes no further; canvas_ keeps the canvas.
        try {
            canvas_->attachViewer(&control_->getDeviceWindow(), placement);
        } catch (const sys::Exception& error) {
            VX_LOG(sys::Logger::Warn)
                << "The canvas refused the device window: " << sys::toNarrow(error.message());
        }
    } else {
        VX_LOG(sys::Logger::Warn) << "Empty placement: device " << current.horizontal.active << "x"
                                  << current.vertical.active << ", mode " << mode[0] << "x"
                                  << mode[1];
    }
    sendOverscanCompensation();
}

void NazoViewer::sendOverscanCompensation() {
    if (canvas_)
        canvas_->sendToViewer(&control_->getDeviceWindow(),
                              monitorInfo_->overscanCompensation().toCanvasMessage());
}

// Keeps an existing subscription, so the calls from setSourceMode and setCanvas never subscribe
// twice.
void NazoViewer::listenToDeviceWindow() {
    if (!windowSubscription_)
        windowSubscription_ =
            std::make_unique<sys::EventTemplate<dez::update::canvasViewer::Event>::Listen>(
                this, &control_->getDeviceWindow());
}

// Below version value 12 the mode is marked invalid before the request leaves; the next source
// mode with an area makes it valid again.
void NazoViewer::rotationRequested(sys::geometry::Rotation rotation) {
    if (sys::win32::getWindowsVersion() < 12)
        blanker_->setModeValid(false);
    send(dez::ViewerEvent::requestRotation(rotation));
}

void NazoViewer::capabilitiesChanged() {
    send(dez::ViewerEvent::requestMode(monitorInfo_->capabilities()));
    raiseViewerEvent(NazoViewerEvent::CapabilitiesChanged);
}

// On a swap only the window leaves the canvas. canvas_ stays set, so attachToCanvas can place the
// window again without a new canvas from the source.
void NazoViewer::rotationChanged(bool swapped) {
    if (swapped)
        detachFromCanvas();
    raiseViewerEvent(NazoViewerEvent::RotationChanged);
}

// On the dispatcher thread, under the device window's source lock: only one atomic read and a
// post. The subscription itself ends on the provider thread, which alone changes it.
void NazoViewer::handle(const sys::EventTemplate<dez::update::canvasViewer::Event>::Source*,
                        const dez::update::canvasViewer::Event& event) {
    const bool shown = blanker_->isFrameShown();
    if (!shown && event.kind == dez::update::canvasViewer::Event::Informational) {
        postCommand([this] { blanker_->setFrameShown(true); });
    } else if (shown && event.kind == dez::update::canvasViewer::Event::IdleSignalled) {
        // exchange answers the previous value, so of several idle signals only the first posts the
        // command, until dropCanvasAfterIdle clears the flag.
        if (!dropPending_.exchange(true))
            postCommand([this] { dropCanvasAfterIdle(); });
    }
}

void NazoViewer::dropCanvasAfterIdle() {
    // Cleared first, so that an idle signal arriving from here on can post a new command.
    dropPending_ = false;
    windowSubscription_.reset();
    setCanvas(nullptr);
    // With no frame shown, the event handler waits for an Informational event again and ignores
    // idle signals.
    blanker_->setFrameShown(false);
}

} // namespace vx::viewer::nazo
