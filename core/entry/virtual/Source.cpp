/*
 * Turns calls from the host and the viewer into commands for the engine thread, which carries them
 * out in order on the frame logic and answers the viewer through this object's connection. Reads,
 * surface registration and the host's rotation skip the queue and run in the frame logic on the
 * caller's thread. The lock guards the requested mode and the viewer's mode list; it is released
 * before a command is posted, because posting can wait for room in the queue.
 */
#include "core/entry/virtual/Source.h"

#include "core/monitor/modes/DisplayModeSelection.h"
#include "core/sys/text/StringUtils.h"

namespace vx::tk::posixvxm {

Source::Source(SourceSetup setup)
    : sys::Logger::Logged("Source"), mode_(setup.preferredMode),
      deviceInfo_(std::move(setup.deviceInfo)),
      copyConfiguration_(std::move(setup.copyConfiguration)),
      preferredModeOf_(std::move(setup.preferredModeOf)) {
    // The engine gets a reference to this object and its thread starts here, so the other members
    // must be set up before. A failed start is only logged, and construction still succeeds.
    engine_ = std::make_unique<SourceEngine>(std::make_unique<SourceImpl>(std::move(setup.parts)),
                                             *this, setup.postBoundUs);
    if (!engine_->start())
        VX_LOG(sys::Logger::Error) << "the engine thread did not start";
}

Source::~Source() {
    try {
        // Posting throws when the queue is full and the engine has ended; the catch keeps that
        // exception from leaving the destructor.
        if (engine_->isRunning())
            post(SourceCommand::Stop);
    } catch (const sys::Exception& error) {
        VX_LOG(sys::Logger::Error) << "stopping the engine: " << sys::toNarrow(error.message());
    }
    if (!engine_->join(EngineEndBoundMs * 1000)) {
        // Stuck in a call that never returns: the engine and its logic stay with the thread, and
        // the display's removal goes on instead of hanging the unload.
        VX_LOG(sys::Logger::Error) << "the display's thread did not end within " << EngineEndBoundMs
                                   << " ms: it is abandoned";
        static_cast<void>(engine_.release());
        return;
    }
    engine_.reset();
}

std::unique_ptr<dez::Configuration> Source::configuration() const {
    return copyConfiguration_ ? copyConfiguration_() : nullptr;
}

void Source::setConfiguration(const dez::Configuration& configuration) {
    sys::DisplayMode preferred;
    if (!preferredModeOf_ || !preferredModeOf_(configuration, preferred))
        return;
    // From here a configuration takes the same path as a mode set by the host, up to the engine's
    // mode notice to the viewer.
    setMode(preferred);
}

// May block while the queue is full, and after the post bound the command is dropped with no sign
// to the caller except in the log.
void Source::post(std::int32_t code) {
    SourceCommand command;
    command.code = code;
    engine_->post(command);
}

void Source::start() {
    post(SourceCommand::Start);
}
void Source::hold() {
    post(SourceCommand::Hold);
}
void Source::stop() {
    post(SourceCommand::Stop);
}
void Source::nudge() {
    post(SourceCommand::Nudge);
}

sys::EventTemplate<VirtualDisplayEvent>::Source& Source::getEventSource() {
    return engine_->logic().getEventSource();
}

void Source::getEdid(sys::Edid& edid) {
    engine_->logic().getEdid(edid);
}

// The stored mode changes at once, the frame logic only when the engine reaches the command.
// getMode asks the logic, not the stored mode.
void Source::setMode(const sys::DisplayMode& mode) {
    {
        sys::ScopedLock lock(lock_);
        mode_ = mode;
    }
    SourceCommand command;
    command.code = SourceCommand::SetMode;
    command.mode = mode;
    engine_->post(command);
}

bool Source::isRunning() {
    return engine_->isRunning() && !engine_->hasFailed();
}

sys::DisplayMode Source::getMode() {
    sys::ScopedLock lock(lock_);
    return engine_->logic().getMode();
}

sys::DisplayModes Source::getModes() {
    sys::ScopedLock lock(lock_);
    return engine_->logic().getModes();
}

void Source::setRotation(sys::geometry::Rotation rotation) {
    engine_->logic().setRotation(rotation);
}

void Source::addSurface(std::uint64_t buffer, std::uint32_t surfaceId, std::uint32_t width,
                        std::uint32_t height, std::int32_t pitch, bool topDown) {
    // The logic takes signed 32-bit values: 0x80000000 would turn negative in the casts below, so
    // anything above 0x7FFFFFFF is refused. removeSurface skips the same ids, which can never have
    // been registered here.
    if (surfaceId > 0x7FFFFFFF || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        VX_LOG(sys::Logger::Error)
            << "surface " << surfaceId << " of " << width << "x" << height << " refused";
        return;
    }
    engine_->logic().addSurface(buffer, static_cast<std::int32_t>(surfaceId),
                                static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                pitch, topDown);
}

void Source::removeSurface(std::uint32_t surfaceId) {
    if (surfaceId <= 0x7FFFFFFF)
        engine_->logic().removeSurface(static_cast<std::int32_t>(surfaceId));
}

void Source::flush() {
    post(SourceCommand::Flush);
    // The engine removes a command only after running it, so an empty queue means the flush is
    // done. The frame step that ends the batch may still be running, and the wait gives up if the
    // engine takes no command for the post bound.
    engine_->waitIdle();
}

void Source::presentDirtyRects(std::uint32_t bufferIndex, const DirtyRects& rects) {
    SourceCommand command;
    command.code = SourceCommand::PresentDirtyRects;
    // An index beyond the signed range becomes -1 instead of some other negative number; the
    // command is still posted.
    command.index = bufferIndex > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(bufferIndex);
    command.rectangles = rects;
    engine_->post(command);
}

// The engine compares state and error with those last applied and tells the viewer only about a
// change, so a second call in a row sends nothing.
void Source::setStateOff() {
    SourceCommand command;
    command.code = SourceCommand::ApplyState;
    command.state = dez::State{dez::State::StateOff, 0};
    engine_->post(command);
}

void Source::setStateOn() {
    SourceCommand command;
    command.code = SourceCommand::ApplyState;
    command.state = dez::State{dez::State::StateOn, 0};
    engine_->post(command);
}

void Source::notifyViewerCapabilities(std::shared_ptr<dez::IViewerCapabilities> capabilities) {
    if (capabilities) {
        sys::ScopedLock lock(lock_);
        viewerModes_ = capabilities->modes();
        // The viewer's preference replaces any earlier mode here, whereas requestMode keeps one
        // already set.
        mode_ = capabilities->preferredMode();
    }
    SourceCommand command;
    command.code = SourceCommand::ViewerCapabilities;
    command.capabilities = std::move(capabilities);
    engine_->post(command);
}

void Source::requestMode(std::shared_ptr<dez::IViewerCapabilities> capabilities) {
    if (capabilities) {
        sys::ScopedLock lock(lock_);
        viewerModes_ = capabilities->modes();
        // An all-zero mode means none was chosen yet, so the viewer's preference becomes the
        // starting point for the selection.
        if (mode_ == sys::DisplayMode{})
            mode_ = capabilities->preferredMode();
        // Throws on an empty mode list, before anything is posted.
        mode_ = sys::selectDisplayMode(viewerModes_, mode_, 0, sys::DisplayMode{});
    }
    SourceCommand command;
    command.code = SourceCommand::RequestMode;
    command.capabilities = std::move(capabilities);
    engine_->post(command);
}

void Source::requestCanvas() {
    post(SourceCommand::RequestCanvas);
}

// Answered in queue order: a request posted after setStateOn reports the state that command
// applied.
void Source::requestState() {
    post(SourceCommand::RequestState);
}

// The engine only sends this value back to the viewer as a rotation notice; unlike setRotation, it
// does not touch the frame logic.
void Source::requestRotation(sys::geometry::Rotation rotation) {
    SourceCommand command;
    command.code = SourceCommand::RequestRotation;
    command.rotation = static_cast<std::int32_t>(rotation);
    engine_->post(command);
}

sys::DisplayMode Source::requestedMode() const {
    sys::ScopedLock lock(lock_);
    return mode_;
}

} // namespace vx::tk::posixvxm
