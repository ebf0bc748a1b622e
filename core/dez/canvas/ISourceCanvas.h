#pragma once
// The two faces of a framework canvas: the source attaches its painter and hands out the viewer
// face; viewers attach their canvas viewers through that face.

#include "core/dez/update/ICanvasViewer.h"
#include "core/dez/update/Painter.h"
#include "core/dez/update/UpdateEngineTypes.h"
#include "core/sys/logger/Logged.h"

#include <memory>

namespace vx::dez {

class IViewerCanvas : public virtual sys::Logger::Logged {
public:
    ~IViewerCanvas() override = default;
    // A viewer already attached is moved to the new placement. Throws ErrorCodeException code 3
    // (from the update canvas) for a placement it refuses; the viewer is then not attached.
    virtual void attachViewer(update::ICanvasViewer* viewer,
                              const update::CanvasPlacement& placement) = 0;
    // A viewer that is not attached is ignored.
    virtual void detachViewer(update::ICanvasViewer* viewer) = 0;
    virtual void sendToViewer(update::ICanvasViewer* viewer,
                              const update::CanvasMessage& message) = 0;
};

class ISourceCanvas : public virtual sys::Logger::Logged {
public:
    ~ISourceCanvas() override = default;
    // The viewer face of this canvas, sharing its ownership.
    virtual std::shared_ptr<IViewerCanvas> getHandle() = 0;
    // Not owned; null detaches.
    virtual void attachPainter(update::Painter* painter) = 0;
};

} // namespace vx::dez
