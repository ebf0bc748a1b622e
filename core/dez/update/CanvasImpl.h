#pragma once
// The update canvas: keeps each viewer with its placement and the one painter, and carries them
// to the canvas's update engine, which it creates when the first viewer or painter arrives and
// stops when the canvas goes. The engine's events become the painter's pause and resume.
//
// Locks: viewersLock_ guards the map and the engine pointer and is held across every call into
// the engine; painterLock_ guards the painter pointer and is held while an engine event reaches
// the painter. The engine's event thread never takes viewersLock_, so the synchronous engine
// calls made under it cannot wait for a thread that waits for them.

#include "core/dez/update/Canvas.h"
#include "core/dez/update/UpdateEngine.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <map>
#include <memory>

namespace vx::dez::update {

class CanvasImpl : public Canvas,
                   public virtual sys::Logger::Logged,
                   public sys::EventTemplate<UpdateEngineEvent>::Handler {
public:
    // Named "Canvas" with the owner's identity as parent (and its context). The engine's
    // synchronous calls give up after engineSyncTimeoutUs.
    explicit CanvasImpl(const sys::Identity* parent,
                        std::uint32_t engineSyncTimeoutUs = UpdateEngine::SyncTimeoutUs);
    // Detaches the painter, removes every viewer from the engine and stops it.
    ~CanvasImpl() override;

    void addViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) override;
    void moveViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) override;
    void removeViewer(ICanvasViewer* viewer) override;
    void attachPainter(Painter* painter) override;
    void sendToViewer(ICanvasViewer* viewer, const CanvasMessage& message) override;

    // On the engine's event thread: kind 1 pauses the painter, any other kind resumes it.
    void handle(const sys::EventTemplate<UpdateEngineEvent>::Source* source,
                const UpdateEngineEvent& event) override;

private:
    // The tests' view of the engine pointer and of the placements kept.
    friend struct CanvasImplTestAccess;

    void ensureEngine();
    // Takes the painter out under painterLock_ and hands it a null sink outside it.
    Painter* detachPainter();

    mutable sys::CriticalSection viewersLock_;
    std::map<ICanvasViewer*, CanvasPlacement> viewers_;
    sys::CriticalSection painterLock_;
    Painter* painter_ = nullptr;
    std::unique_ptr<UpdateEngine> engine_;
    const std::uint32_t engineSyncTimeoutUs_;
};

} // namespace vx::dez::update
