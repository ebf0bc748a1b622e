#pragma once
// The platform-specific services a virtual display's frame logic may use: the GPU
// frame-differencing processors.

#include "core/entry/gpu/PixelProcessor.h"
#include "core/sys/option/DataStore.h"

#include <memory>

namespace vx::tk::posixvxm {

class PlatformFactory {
public:
    virtual ~PlatformFactory() = default;
    // The store holds the processors' options; it may be null.
    virtual std::unique_ptr<gpu::IPixelProcessorFactory>
    createPixelProcessorFactory(sys::option::DataStore* store) = 0;
};

// The core's own: the processors of core/entry/gpu.
std::unique_ptr<PlatformFactory> createPlatformFactory();

} // namespace vx::tk::posixvxm
