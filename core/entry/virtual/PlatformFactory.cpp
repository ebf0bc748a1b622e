#include "core/entry/virtual/PlatformFactory.h"

#include "core/entry/gpu/PixelProcessorFactory.h"

namespace vx::tk::posixvxm {

std::unique_ptr<gpu::IPixelProcessorFactory>
MockPlatformFactory::createPixelProcessorFactory(sys::option::DataStore* store) {
    return gpu::createPixelProcessorFactory(store);
}

std::unique_ptr<PlatformFactory> createPlatformFactory() {
    return std::make_unique<MockPlatformFactory>();
}

} // namespace vx::tk::posixvxm
