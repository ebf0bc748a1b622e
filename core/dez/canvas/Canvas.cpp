/*
 * Wraps an update canvas, which does the actual work, and keeps a list of the attached viewers
 * beside it. That list decides whether an attach adds or moves and whether a detach does anything.
 * Painters and messages go straight through.
 */
#include "core/dez/canvas/Canvas.h"

#include "core/dez/update/CanvasImpl.h"
#include "core/dez/update/CanvasPlacementText.h"

#include <algorithm>

namespace vx::dez {

Canvas::Canvas(const sys::Identity& source, std::unique_ptr<update::Canvas> updateCanvas)
    : sys::Identity("FrameworkCanvas", source.getContext(), &source), sys::Logger::Logged(
                                                                          "FrameworkCanvas",
                                                                          source.getContext()),
      updateCanvas_(std::move(updateCanvas)) {}

Canvas::~Canvas() {
    // The list does not own the viewers: clearing it deletes none and calls no removeViewer.
    viewers_.clear();
    updateCanvas_.reset();
}

std::shared_ptr<IViewerCanvas> Canvas::getHandle() {
    // Needs a shared_ptr that already owns the canvas, as createFrameworkCanvas provides; without
    // one this throws std::bad_weak_ptr.
    return shared_from_this();
}

void Canvas::attachPainter(update::Painter* painter) {
    VX_LOG(sys::Logger::Debug) << "attaching painter " << static_cast<const void*>(painter);
    updateCanvas_->attachPainter(painter);
}

void Canvas::attachViewer(update::ICanvasViewer* viewer, const update::CanvasPlacement& placement) {
    // A viewer is listed at most once, so one detach is enough however often it was attached.
    if (std::find(viewers_.begin(), viewers_.end(), viewer) != viewers_.end()) {
        VX_LOG(sys::Logger::Debug)
            << "moving viewer " << static_cast<const void*>(viewer) << " to " << placement;
        updateCanvas_->moveViewer(viewer, placement);
        return;
    }
    VX_LOG(sys::Logger::Debug) << "attaching viewer " << static_cast<const void*>(viewer) << " at "
                               << placement;
    updateCanvas_->addViewer(viewer, placement);
    // Listed only after addViewer returns: if that throws, a later attach adds again instead of
    // moving.
    viewers_.push_back(viewer);
}

void Canvas::detachViewer(update::ICanvasViewer* viewer) {
    const auto found = std::find(viewers_.begin(), viewers_.end(), viewer);
    if (found == viewers_.end())
        return;
    VX_LOG(sys::Logger::Debug) << "detaching viewer " << static_cast<const void*>(viewer);
    updateCanvas_->removeViewer(viewer);
    // Unlisted last, so a removeViewer that throws leaves the entry and the detach can be
    // repeated.
    viewers_.erase(found);
}

void Canvas::sendToViewer(update::ICanvasViewer* viewer, const update::CanvasMessage& message) {
    VX_LOG(sys::Logger::Debug) << "message to viewer " << static_cast<const void*>(viewer);
    // The list is not checked here: a message for an unattached viewer is passed on too.
    updateCanvas_->sendToViewer(viewer, message);
}

std::shared_ptr<ISourceCanvas> createFrameworkCanvas(const sys::Identity& source) {
    // The update canvas's identity is its own object: it takes the source's as parent.
    auto canvas = std::make_shared<Canvas>(source, std::make_unique<update::CanvasImpl>(&source));
    return canvas;
}

} // namespace vx::dez
