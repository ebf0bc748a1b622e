/*
 * Passes the sink it was built with to whichever painter is attached.
 */
#include "core/entry/virtual/tests/SinkCanvas.h"

#include "core/entry/virtual/Painter.h"

namespace vx::tk::posixvxm::test {

SinkCanvas::SinkCanvas(sys::FifoWriter<dez::update::_UpdateOp>& sink)
    : sys::Logger::Logged("SinkCanvas"), sink_(sink) {}

void SinkCanvas::attachPainter(dez::update::Painter* painter) {
    // Detaching comes first, so attaching the same painter again still leaves it with the sink.
    if (painter_ != nullptr)
        painter_->setUpdateSink(nullptr);
    painter_ = painter;
    if (painter_ != nullptr)
        painter_->setUpdateSink(&sink_);
}

} // namespace vx::tk::posixvxm::test
