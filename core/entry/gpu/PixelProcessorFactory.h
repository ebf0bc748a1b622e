#pragma once
// Chooses the pixel processor of a display from the options "LargeScreenBoostVerification"
// (the compute-shader processor checked by the CPU processor) and "LargeScreenBoostC" (the CPU
// processor); else the compute-shader processor. create runs under the factory's mutex.

#include "core/entry/gpu/PixelProcessor.h"
#include "core/entry/gpu/d3d11/VXD3D11.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/DataStore.h"
#include "core/sys/option/ValueOptions.h"

#include <functional>
#include <memory>
#include <mutex>

namespace vx::tk::gpu {

class PixelProcessorFactory : public IPixelProcessorFactory, public virtual sys::Logger::Logged {
public:
    // Makes the Direct3D 11 access object; the platform's when none is given.
    using AccessMaker = std::function<std::unique_ptr<d3d11::IVXD3D11>()>;

    // Loads the options from the store when one is given, then tries once to load Direct3D 11.
    PixelProcessorFactory(sys::option::DataStore* store, AccessMaker maker = {});

    std::unique_ptr<PixelProcessor> create(std::uint32_t sourceId) override;

private:
    // The tests' view of whether Direct3D 11 was loaded.
    friend struct PixelProcessorFactoryTestAccess;

    bool hasAccess() const { return access_ != nullptr; }
    void load();

    AccessMaker maker_;
    sys::option::Bool verification_{"LargeScreenBoostVerification", false,
                                    "check the GPU differencing against the CPU"};
    sys::option::Bool cpu_{"LargeScreenBoostC", false, "difference frames on the CPU"};
    std::unique_ptr<d3d11::IVXD3D11> access_;
    std::mutex mutex_;
};

std::unique_ptr<IPixelProcessorFactory>
createPixelProcessorFactory(sys::option::DataStore* store,
                            PixelProcessorFactory::AccessMaker maker = {});

} // namespace vx::tk::gpu
