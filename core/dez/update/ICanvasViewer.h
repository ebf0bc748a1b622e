#pragma once
// The drawing target of the update engine: a device window or any other viewer of a canvas.
// The engine calls it on its own thread only; the viewer answers a render later through its
// event source, from whatever thread it works on. Every call answers false when the viewer could
// not take it (a device window whose strategy failed, a surface id outside 0 to 254).

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/pixel/geometry/DamageCell.h"
#include "core/pixel/surface/Surface.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>

namespace vx::dez::update {

class ICanvasViewer : public sys::EventTemplate<canvasViewer::Event>::Source {
public:
    ~ICanvasViewer() override = default;

    virtual bool setPlacement(const CanvasPlacement& placement) = 0;
    // The view is this viewer's own: no other viewer reads it. It stays valid until the viewer
    // receives removeSurface for the id, or addSurface with a new view for it (then the old one
    // lives on until the viewer has answered every frame it accepted before).
    virtual bool addSurface(std::uint8_t id, const sys::Surface* view) = 0;
    virtual bool removeSurface(std::uint8_t id) = 0;
    virtual bool setCanvasState(const sys::CompositionMap& composition) = 0;
    // True when the viewer took the frame and will answer it with a done, aborted or skipped
    // event. The maps and the record belong to the engine and do not change until every viewer
    // that took the frame has answered.
    virtual bool render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                        const FrameInfo& info) = 0;
    virtual bool signalIdle() = 0;
    virtual bool deliverMessage(const CanvasMessage& message) = 0;
};

} // namespace vx::dez::update
