#pragma once
// The source side of a virtual display's canvas: keeps one shadow per host surface, copies
// changed regions into them and writes update operations for the canvas's update engine.

#include "core/dez/update/Painter.h"
#include "core/entry/virtual/PainterEvent.h"
#include "core/entry/virtual/ShadowFactory.h"
#include "core/pixel/geometry/Rotation.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>
#include <memory>

namespace vx::tk::posixvxm {

// Host surface addresses are carried at full width on every platform.
using SurfaceAddress = std::uint64_t;

template <class Address>
class IPainter : public dez::update::Painter, public sys::EventTemplate<PainterEvent>::Source {
public:
    // Writes (or rewrites, when the host registered surfaces since) the surfaces' descriptions
    // for the attached update engine. Any thread.
    virtual void describeSurfaces() = 0;
    // An invalid shadow index is ignored. Display engine thread.
    virtual void copyFromBuffer(std::int32_t shadow, const sys::geometry::RectL& rect,
                                Address buffer, std::int32_t pitch) = 0;
    virtual void copyFromPrevious(std::int32_t shadow, const sys::geometry::RectL& rect,
                                  Address buffer, std::int32_t pitch) = 0;
    // Writes the rectangle as damage of the shadow, clipped to the frame.
    virtual void addDirtyRect(const sys::geometry::RectL& rect, std::int32_t shadow) = 0;
    virtual PainterSize size() const = 0;
    // The update engine paused or resumed the painter since the frame was last ended.
    virtual bool isSignalled() const = 0;
    // Ends the frame in the update engine's queue; with wait false only when signalled, with
    // wait true always, and then waits until the engine has taken everything.
    virtual void waitIdle(bool wait) = 0;
    virtual sys::geometry::Rotation rotation() const = 0;
    virtual std::uint8_t syncValue() const = 0;
    // A sync operation, then waits until the engine has taken everything.
    virtual void flush() = 0;
};

class IPainterFactory {
public:
    virtual ~IPainterFactory() = default;
    // The shadow factory is not owned and outlives the painter.
    virtual std::unique_ptr<IPainter<SurfaceAddress>> create(const PainterSize& size,
                                                             sys::geometry::Rotation rotation,
                                                             ShadowFactory& shadowFactory) = 0;
};

} // namespace vx::tk::posixvxm
