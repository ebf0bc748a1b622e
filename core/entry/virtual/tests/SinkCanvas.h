#pragma once
// The canvas side of a source for tests, benchmarks and fuzz targets: hands an attached painter
// the given sink, and a replaced one none.

#include "core/dez/canvas/ISourceCanvas.h"
#include "core/dez/update/UpdateOp.h"

#include <memory>

namespace vx::tk::posixvxm::test {

class SinkCanvas : public dez::ISourceCanvas {
public:
    explicit SinkCanvas(sys::FifoWriter<dez::update::_UpdateOp>& sink);
    std::shared_ptr<dez::IViewerCanvas> getHandle() override { return nullptr; }
    void attachPainter(dez::update::Painter* painter) override;

    dez::update::Painter* painter() const { return painter_; }

private:
    sys::FifoWriter<dez::update::_UpdateOp>& sink_;
    dez::update::Painter* painter_ = nullptr;
};

} // namespace vx::tk::posixvxm::test
