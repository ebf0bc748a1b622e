#pragma once
// The engine side of a framework canvas: viewers and the painter as the update engine takes them.

#include "core/dez/update/ICanvasViewer.h"
#include "core/dez/update/Painter.h"
#include "core/dez/update/UpdateEngineTypes.h"

namespace vx::dez::update {

class Canvas {
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    virtual ~Canvas() = default;

    // Throws ErrorCodeException code 3 for a placement with a size below 1, or when the engine
    // did not take the viewer.
    virtual void addViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) = 0;
    // Throws ErrorCodeException code 3 for a viewer that was not added.
    virtual void moveViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) = 0;
    virtual void removeViewer(ICanvasViewer* viewer) = 0;
    // Null detaches the painter.
    virtual void attachPainter(Painter* painter) = 0;
    virtual void sendToViewer(ICanvasViewer* viewer, const CanvasMessage& message) = 0;
};

} // namespace vx::dez::update
