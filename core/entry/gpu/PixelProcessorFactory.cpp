/*
 * Makes one pixel processor per call to create, on a device and context requested for that call.
 * The constructor reads the options and makes a first attempt at loading Direct3D 11; create
 * repeats the attempt while there is no access object, then asks it for a device and picks the
 * processor. A failure to load Direct3D 11 or to make a processor ends as a log line and a null
 * result, not as an exception.
 */
#include "core/entry/gpu/PixelProcessorFactory.h"

#include "core/entry/gpu/PixelProcessorCPU.h"
#include "core/entry/gpu/PixelProcessorCS.h"
#include "core/entry/gpu/SelfVerifyingPixelProcessor.h"

#include "core/sys/errors/Exceptions.h"

namespace vx::tk::gpu {

PixelProcessorFactory::PixelProcessorFactory(sys::option::DataStore* store, AccessMaker maker)
    : sys::Logger::Logged("PixelProcessorFactory"), maker_(std::move(maker)) {
    // Without a store both options keep their default of false, which selects the compute-shader
    // processor.
    if (store != nullptr) {
        verification_.loadFrom(*store, verification_.getName());
        cpu_.loadFrom(*store, cpu_.getName());
    }
    load();
}

void PixelProcessorFactory::load() {
    try {
        // What the maker throws is caught below, so a machine without Direct3D 11 still gets a
        // factory. A maker that returns null leaves access_ empty too, but logs nothing here.
        access_ = maker_ ? maker_() : std::make_unique<d3d11::VXD3D11>();
        if (access_)
            VX_LOG(sys::Logger::Debug) << "Direct3D 11 loaded";
    } catch (...) {
        VX_LOG(sys::Logger::Error) << "Direct3D 11 not loaded: " << sys::describeCurrentException();
        access_.reset();
    }
}

std::unique_ptr<PixelProcessor> PixelProcessorFactory::create(std::uint32_t sourceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!access_) {
        VX_LOG(sys::Logger::Debug) << "loading Direct3D 11 again";
        load();
        if (!access_) {
            VX_LOG(sys::Logger::Error) << "no Direct3D 11: no pixel processor";
            return nullptr;
        }
    }
    std::shared_ptr<IVXD3D11Device> device;
    std::shared_ptr<IVXD3D11DeviceContext> context;
    access_->createDevice(device, context);
    if (!device || !context) {
        VX_LOG(sys::Logger::Error) << "no Direct3D 11 device: no pixel processor";
        return nullptr;
    }
    try {
        // Tested before cpu_, so with both options on the verifying pair is made. Its two
        // processors share one device and context.
        if (verification_.get()) {
            auto primary = std::make_unique<PixelProcessorCS>(device, context, sourceId, false);
            auto verifier = std::make_unique<PixelProcessorCPU>(device, context, sourceId);
            return std::make_unique<SelfVerifyingPixelProcessor>(std::move(primary),
                                                                 std::move(verifier), sourceId);
        }
        if (cpu_.get())
            return std::make_unique<PixelProcessorCPU>(device, context, sourceId);
        return std::make_unique<PixelProcessorCS>(device, context, sourceId, false);
    } catch (...) {
        // Whatever a processor's making throws, the display is still made, on the host's
        // rectangles.
        VX_LOG(sys::Logger::Warn) << "no pixel processor: " << sys::describeCurrentException();
        return nullptr;
    }
}

std::unique_ptr<IPixelProcessorFactory>
createPixelProcessorFactory(sys::option::DataStore* store,
                            PixelProcessorFactory::AccessMaker maker) {
    return std::make_unique<PixelProcessorFactory>(store, std::move(maker));
}

} // namespace vx::tk::gpu
