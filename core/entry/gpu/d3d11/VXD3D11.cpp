/*
 * Opens the Direct3D 11 runtime and makes devices from it. Both constructors end in check, which
 * makes a trial device, so an object that exists has made a device at least once.
 */
#include "core/entry/gpu/d3d11/VXD3D11.h"

#include <stdexcept>
#include <string>

namespace vx::tk::gpu::d3d11 {

namespace {

std::shared_ptr<os::d3d11::Runtime> vxd3d11Open() {
    std::string failure;
    std::shared_ptr<os::d3d11::Runtime> runtime = os::d3d11::openRuntime(failure);
    if (!runtime)
        throw std::runtime_error("Failed to find D3D11CreateDevice function");
    return runtime;
}

} // namespace

VXD3D11::VXD3D11() : runtime_(vxd3d11Open()) {
    check();
}

VXD3D11::VXD3D11(std::shared_ptr<os::d3d11::Runtime> runtime) : runtime_(std::move(runtime)) {
    if (!runtime_)
        throw std::runtime_error("Failed to find D3D11CreateDevice function");
    check();
}

void VXD3D11::check() {
    std::shared_ptr<IVXD3D11Device> device;
    std::shared_ptr<IVXD3D11DeviceContext> context;
    // The trial device and context are released when check returns; callers ask for their own.
    createDevice(device, context);
    if (!device || !context)
        throw std::runtime_error("Failed to create D3D11Device");
}

void VXD3D11::createDevice(std::shared_ptr<IVXD3D11Device>& device,
                           std::shared_ptr<IVXD3D11DeviceContext>& context) {
    device.reset();
    context.reset();
    // A result of Ok with either owner empty counts as a refusal, so callers never receive half a
    // pair.
    if (runtime_->createDevice(device, context) != os::d3d11::Ok || !device || !context) {
        device.reset();
        context.reset();
    }
}

} // namespace vx::tk::gpu::d3d11
