/*
 * Connects the virtual display to the core's GPU processors: the factory made here holds no state
 * and passes the option store, null included, straight to the gpu function.
 */
#include "core/entry/virtual/PlatformFactory.h"

#include "core/entry/gpu/PixelProcessorFactory.h"

namespace vx::tk::posixvxm {

namespace {
class CorePlatformFactory : public PlatformFactory {
public:
    std::unique_ptr<gpu::IPixelProcessorFactory>
    createPixelProcessorFactory(sys::option::DataStore* store) override {
        return gpu::createPixelProcessorFactory(store);
    }
};
} // namespace

std::unique_ptr<PlatformFactory> createPlatformFactory() {
    return std::make_unique<CorePlatformFactory>();
}

} // namespace vx::tk::posixvxm
