#pragma once
// The framework canvas: where one source's painter and the viewers that show it meet. It keeps
// the attached viewers in attachment order and passes every call on to the update canvas it
// owns. It has no lock: attachViewer and detachViewer of one canvas are not called at the same
// time; everything reaching the update canvas is serialised there.

#include "core/dez/canvas/ISourceCanvas.h"
#include "core/dez/update/Canvas.h"
#include "core/sys/object/Identity.h"

#include <functional>
#include <list>
#include <memory>

namespace vx::dez {

class Canvas : public ISourceCanvas,
               public IViewerCanvas,
               public std::enable_shared_from_this<Canvas> {
public:
    // Named "FrameworkCanvas" with the source's context; owns the update canvas.
    Canvas(const sys::Identity& source, std::unique_ptr<update::Canvas> updateCanvas);
    // Frees the viewer list without calling the viewers; the update canvas then removes them
    // from its engine.
    ~Canvas() override;

    std::shared_ptr<IViewerCanvas> getHandle() override;
    void attachPainter(update::Painter* painter) override;

    void attachViewer(update::ICanvasViewer* viewer,
                      const update::CanvasPlacement& placement) override;
    void detachViewer(update::ICanvasViewer* viewer) override;
    void sendToViewer(update::ICanvasViewer* viewer, const update::CanvasMessage& message) override;

private:
    // The tests' view of the attached viewers.
    friend struct CanvasTestAccess;

    std::unique_ptr<update::Canvas> updateCanvas_;
    std::list<update::ICanvasViewer*> viewers_;
};

// The canvas of a source, with an update canvas named "Canvas" under the source's identity.
std::shared_ptr<ISourceCanvas> createFrameworkCanvas(const sys::Identity& source);

// How sources receive the factory.
using FrameworkCanvasFactory = std::function<std::shared_ptr<ISourceCanvas>(const sys::Identity&)>;

} // namespace vx::dez
