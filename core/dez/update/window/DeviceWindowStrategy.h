#pragma once
// What a device window runs: the drawing of one adapter output for its chip generation. Every
// operation is called on the device window's dispatcher thread, one at a time, start first and
// stop last. A strategy reports the outcome of every render it received with an event of kind
// 2, 4 or 5 carrying the frame number, from whatever thread finishes the frame.

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/pixel/geometry/DamageCell.h"
#include "core/pixel/surface/Surface.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/object/Identity.h"

#include <cstdint>

namespace vx::dez::update {

class DeviceWindowStrategy : public sys::EventTemplate<canvasViewer::Event>::Source,
                             public virtual sys::Identity {
public:
    ~DeviceWindowStrategy() override = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    // The maps, the record and the surface belong to the update engine; they stay valid as the
    // canvas viewer contract says.
    virtual void setCanvasState(const sys::CompositionMap& composition) = 0;
    virtual void setPlacement(const CanvasPlacement& placement) = 0;
    virtual void addSurface(std::uint8_t id, const sys::Surface* surface) = 0;
    virtual void removeSurface(std::uint8_t id) = 0;
    virtual void render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                        const FrameInfo& frame) = 0;
    virtual void deliverMessage(const CanvasMessage& message) = 0;
};

} // namespace vx::dez::update
