#pragma once
// The painter of a virtual display (see IPainter.h).
//
// Locks: the write lock serialises every writer of the update sink (the sink has one producer)
// and every use of the shadows; it is held across the waits for room in the sink, which only the
// update engine's own thread ends. The state lock guards the signalled flag and whether a sink is
// attached; it is never held while waiting, so pause and resume, which arrive on the update
// engine's event thread, never wait behind a writer that waits for the engine.

#include "core/entry/virtual/IPainter.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <vector>

namespace vx::tk::posixvxm {

class Painter : public IPainter<SurfaceAddress>, public virtual sys::Logger::Logged {
public:
    // How long each wait for the sink lasts before it is logged again, 0.5 s.
    static constexpr std::uint32_t SliceUs = 500000;
    static constexpr std::uint8_t SyncValue = 8;
    // The longest a write waits for room, or a flush for the sink to empty: as long as a
    // synchronous call waits for the update engine. An engine that took nothing for so long is
    // stuck or dead; records are then dropped, with an error line, until it takes one again, and
    // the surfaces are described anew once it does.
    static constexpr std::uint32_t SinkBoundUs = 5000000;

    // Makes the shadows at once.
    Painter(const PainterSize& size, sys::geometry::Rotation rotation, ShadowFactory& factory,
            std::uint32_t sinkBoundUs = SinkBoundUs);
    // Ends the frame, hides every surface it placed, then frees the shadows.
    ~Painter() override;

    void setUpdateSink(sys::FifoWriter<dez::update::_UpdateOp>* sink) override;
    void resume(std::int32_t syncId, std::int32_t frameValue, std::int32_t framesHeld) override;
    void pause(std::int32_t framesHeld) override;

    void describeSurfaces() override;
    void copyFromBuffer(std::int32_t shadow, const sys::geometry::RectL& rect,
                        SurfaceAddress buffer, std::int32_t pitch) override;
    void copyFromPrevious(std::int32_t shadow, const sys::geometry::RectL& rect,
                          SurfaceAddress buffer, std::int32_t pitch) override;
    void addDirtyRect(const sys::geometry::RectL& rect, std::int32_t shadow) override;
    PainterSize size() const override { return size_; }
    bool isSignalled() const override;
    void waitIdle(bool wait) override;
    sys::geometry::Rotation rotation() const override { return rotation_; }
    std::uint8_t syncValue() const override { return SyncValue; }
    void flush() override;

private:
    void signal(std::int32_t value, std::int32_t framesHeld);
    bool validShadow(std::int32_t index) const;
    // Write lock held by the callers of these three.
    void write(const dez::update::_UpdateOp& op);
    // Waits, within the sink's bound, until the sink can take one record; false: drop it.
    bool makeRoom();
    void waitSinkEmpty();
    void endFrame(bool wait);
    // A wait for the sink, in slices, for at most the bound; false when it ran out.
    template <class Done> bool waitForSink(sys::IWaitable& waitable, Done done, const char* what);
    // Hides and removes every surface defined in the update engine; true when there was one.
    bool withdrawSurfaces();

    const PainterSize size_;
    ShadowFactory& factory_;
    Shadows shadows_;
    sys::FifoWriter<dez::update::_UpdateOp>* sink_ = nullptr;
    const sys::geometry::Rotation rotation_;
    bool described_ = false;
    // The surface ids this painter has defined and placed in the engine of its sink: what it
    // hides and removes, and nothing else, when the surfaces change or it goes.
    std::vector<bool> defined_;
    const std::uint32_t sinkBoundUs_;
    // Set once a wait for the sink ran out; cleared when the sink takes a record again.
    bool sinkStalled_ = false;
    sys::CriticalSection writeLock_;
    mutable sys::CriticalSection stateLock_;
    bool attached_ = false;
    bool signalled_ = false;
};

class PainterFactory : public IPainterFactory {
public:
    std::unique_ptr<IPainter<SurfaceAddress>> create(const PainterSize& size,
                                                     sys::geometry::Rotation rotation,
                                                     ShadowFactory& shadowFactory) override;
};

// The FourCC of a shadow's pixels from its bytes per pixel.
const char (&shadowFourcc(std::int32_t bytesPerPixel))[5];

} // namespace vx::tk::posixvxm
