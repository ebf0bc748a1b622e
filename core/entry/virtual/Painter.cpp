#include "core/entry/virtual/Painter.h"

#include "core/pixel/format/FormatCodes.h"
#include "core/sys/threads/IWaitable.h"

#include <algorithm>

namespace vx::tk::posixvxm {

namespace ops = dez::update::updateOps;
using dez::update::UpdateOpKind;

namespace {

bool painterSwapsAxes(sys::geometry::Rotation rotation) {
    using sys::geometry::Rotation;
    return rotation == Rotation::Rotate90 || rotation == Rotation::Rotate270 ||
           rotation == Rotation::DiagonalFlipTRBL || rotation == Rotation::DiagonalFlipTLBR;
}

std::int32_t painterClamp(std::uint32_t value) {
    return static_cast<std::int32_t>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
}

} // namespace

const char (&shadowFourcc(std::int32_t bytesPerPixel))[5] {
    return sys::pixel::rgbFormatOfPixelSize(bytesPerPixel);
}

Painter::Painter(const PainterSize& size, sys::geometry::Rotation rotation, ShadowFactory& factory,
                 std::uint32_t sinkBoundUs)
    : sys::Logger::Logged("Painter"), size_(size), factory_(factory), rotation_(rotation),
      sinkBoundUs_(sinkBoundUs) {
    shadows_ = factory_.createShadows(size_);
    VX_LOG(sys::Logger::Debug) << "painter of " << size_.width << "x" << size_.height;
}

Painter::~Painter() {
    try {
        sys::ScopedLock lock(writeLock_);
        waitIdle(true);
        for (std::size_t i = 0; i < defined_.size(); ++i) {
            if (defined_[i])
                write(ops::hideSurface(static_cast<std::uint8_t>(i)));
        }
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Error) << "ending the painter: " << error.what();
    }
    if (sys::EventTemplate<PainterEvent>::Source::handlerCount() != 0)
        VX_LOG(sys::Logger::Error) << "painter destroyed with handlers subscribed";
}

void Painter::setUpdateSink(sys::FifoWriter<dez::update::_UpdateOp>* sink) {
    sys::ScopedLock lock(writeLock_);
    {
        sys::ScopedLock state(stateLock_);
        signalled_ = false;
    }
    if (sink_ != nullptr) {
        flush();
        waitIdle(true);
        // The engine takes the last present before it goes, so that none is left unapplied.
        waitSinkEmpty();
    }
    // The reset written by the flush, or by the attach below, frees every surface of the engine.
    defined_.clear();
    {
        sys::ScopedLock state(stateLock_);
        sink_ = sink;
        attached_ = sink != nullptr;
    }
    described_ = false;
    if (sink == nullptr)
        return;
    write(ops::reset(SyncValue, 0));
    waitIdle(true);
    describeSurfaces();
}

void Painter::resume(std::int32_t, std::int32_t, std::int32_t framesHeld) {
    signal(PainterEvent::Resume, framesHeld);
}

void Painter::pause(std::int32_t framesHeld) {
    signal(PainterEvent::Pause, framesHeld);
}

void Painter::signal(std::int32_t value, std::int32_t framesHeld) {
    {
        sys::ScopedLock state(stateLock_);
        if (!attached_)
            return;
        signalled_ = true;
    }
    // Outside the state lock: a handler may post to its own thread.
    notify(PainterEvent{value, framesHeld});
}

bool Painter::isSignalled() const {
    sys::ScopedLock state(stateLock_);
    return signalled_;
}

bool Painter::withdrawSurfaces() {
    bool withdrawn = false;
    for (std::size_t i = 0; i < defined_.size(); ++i) {
        if (!defined_[i])
            continue;
        const auto id = static_cast<std::uint8_t>(i);
        write(ops::hideSurface(id));
        write(ops::removeSurface(id));
        withdrawn = true;
    }
    defined_.clear();
    return withdrawn;
}

void Painter::describeSurfaces() {
    sys::ScopedLock lock(writeLock_);
    Shadows retired;
    if (factory_.surfacesChanged()) {
        retired = std::move(shadows_);
        shadows_.clear();
        described_ = false;
    }
    if (described_)
        return;
    // The engine and its viewers read a surface's pixels until they have applied its removal:
    // the shadows it was defined on, and the host's buffers they view, outlast that.
    if (withdrawSurfaces() && sink_ != nullptr && !retired.empty())
        waitSinkEmpty();
    retired.clear();
    if (shadows_.empty())
        shadows_ = factory_.createShadows(size_);
    if (shadows_.empty())
        return;
    const std::int32_t width = painterClamp(size_.width);
    const std::int32_t height = painterClamp(size_.height);
    const sys::geometry::RectL frame{0, 0, width, height};
    const sys::geometry::RectL placed =
        painterSwapsAxes(rotation_) ? sys::geometry::RectL{0, 0, height, width} : frame;
    for (std::size_t i = 0; i < shadows_.size(); ++i) {
        const auto id = static_cast<std::uint8_t>(i);
        Shadow& shadow = *shadows_[i];
        if (shadow.pixels() != nullptr) {
            // The shadow's own size: a view of a host buffer smaller than the frame must not be
            // read past its end.
            write(ops::defineSurface(
                id, std::min(width, shadow.rect().width), std::min(height, shadow.rect().height),
                shadowFourcc(shadow.bytesPerPixel()), shadow.pixels(), shadow.pitch()));
            write(ops::wholeDamage(id, true));
            defined_.resize(std::max(defined_.size(), i + 1));
            defined_[i] = true;
        }
        write(ops::placeSurface(id, frame, placed, -1, dez::update::noColourKey,
                                static_cast<std::int16_t>(rotation_)));
    }
    described_ = true;
}

bool Painter::validShadow(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < shadows_.size();
}

void Painter::copyFromBuffer(std::int32_t index, const sys::geometry::RectL& rect,
                             SurfaceAddress buffer, std::int32_t pitch) {
    sys::ScopedLock lock(writeLock_);
    if (validShadow(index))
        shadows_[static_cast<std::size_t>(index)]->copyFromBuffer(
            rect, reinterpret_cast<const std::uint8_t*>(buffer), pitch);
}

void Painter::copyFromPrevious(std::int32_t index, const sys::geometry::RectL& rect,
                               SurfaceAddress buffer, std::int32_t pitch) {
    sys::ScopedLock lock(writeLock_);
    if (validShadow(index))
        shadows_[static_cast<std::size_t>(index)]->copyFromPrevious(
            rect, reinterpret_cast<const std::uint8_t*>(buffer), pitch);
}

void Painter::addDirtyRect(const sys::geometry::RectL& rect, std::int32_t index) {
    sys::ScopedLock lock(writeLock_);
    if (!validShadow(index))
        return;
    const std::int32_t height = painterClamp(size_.height);
    // Clipped to the frame before anything reaches the 16-bit damage fields.
    const std::int64_t x0 = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t x1 =
        std::min<std::int64_t>(std::int64_t{rect.x} + rect.width, painterClamp(size_.width));
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height, height);
    if (x1 <= x0 || y1 <= y0)
        return;
    sys::geometry::RectL clipped{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                                 static_cast<std::int32_t>(x1 - x0),
                                 static_cast<std::int32_t>(y1 - y0)};
    if (shadows_[static_cast<std::size_t>(index)]->pitch() < 0)
        clipped.y = std::max(0, height - clipped.height - clipped.y);
    write(ops::damage(static_cast<std::uint8_t>(index), clipped));
}

void Painter::waitIdle(bool wait) {
    sys::ScopedLock lock(writeLock_);
    if (sink_ == nullptr)
        return;
    if (!wait) {
        if (!isSignalled())
            return;
        describeSurfaces();
        if (!described_)
            return;
    }
    endFrame(wait);
}

void Painter::endFrame(bool wait) {
    const bool fits = makeRoom();
    {
        // The answer and the end of the signal are one step for pause and resume: the engine
        // may follow the answer with its next request at once, and that request belongs to the
        // next frame. The room was made first: nothing waits under the state lock. Only what
        // the engine asked for is answered: a forced end after a reset, which leaves no request
        // standing, has no answer to give.
        sys::ScopedLock state(stateLock_);
        const bool answer = fits && signalled_;
        signalled_ = false;
        if (answer)
            sink_->Add(ops::mark(UpdateOpKind::SyncAnswer));
    }
    write(ops::mark(UpdateOpKind::EndOfFrame));
    if (wait)
        waitSinkEmpty();
    write(ops::mark(UpdateOpKind::Present));
}

void Painter::flush() {
    sys::ScopedLock lock(writeLock_);
    if (sink_ == nullptr)
        return;
    write(ops::reset(SyncValue, 0));
    waitSinkEmpty();
}

template <class Done>
bool Painter::waitForSink(sys::IWaitable& waitable, Done done, const char* what) {
    std::uint64_t waited = 0;
    while (!done()) {
        if (sinkStalled_ || waited >= sinkBoundUs_) {
            if (!sinkStalled_)
                VX_LOG(sys::Logger::Error)
                    << "the update engine's queue " << what << " for " << sinkBoundUs_ / 1000
                    << " ms: records are dropped until it takes one again";
            sinkStalled_ = true;
            return false;
        }
        const std::uint32_t slice =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(SliceUs, sinkBoundUs_ - waited));
        if (!waitable.wait(slice) && !done())
            VX_LOG(sys::Logger::Info) << "the update engine's queue " << what;
        waited += slice;
    }
    return true;
}

bool Painter::makeRoom() {
    if (sink_ == nullptr)
        return false;
    if (!waitForSink(
            sink_->getNotFullWaitable(), [this] { return !sink_->isFull(); }, "is still full"))
        return false;
    if (sinkStalled_) {
        // What was dropped meanwhile may have defined or placed a surface.
        VX_LOG(sys::Logger::Info) << "the update engine takes records again";
        sinkStalled_ = false;
        described_ = false;
    }
    return true;
}

void Painter::write(const dez::update::_UpdateOp& op) {
    // The sink has one producer, this painter under its write lock: the room stays.
    if (makeRoom())
        sink_->Add(op);
}

void Painter::waitSinkEmpty() {
    waitForSink(
        sink_->getEmptyWaitable(), [this] { return sink_->isEmpty(); }, "is still not empty");
}

std::unique_ptr<IPainter<SurfaceAddress>> PainterFactory::create(const PainterSize& size,
                                                                 sys::geometry::Rotation rotation,
                                                                 ShadowFactory& shadowFactory) {
    return std::make_unique<Painter>(size, rotation, shadowFactory);
}

} // namespace vx::tk::posixvxm
