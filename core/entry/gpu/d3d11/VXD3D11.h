#pragma once
// The system's one contact with Direct3D 11: the runtime, loaded at run time, and a device with
// its immediate context. Devices and contexts are shared; each keeps the runtime loaded for as
// long as it lives, whoever made it and whenever its maker goes.

#include "os/Direct3D11.h"

#include <memory>

namespace vx::tk::gpu {

using IVXD3D11Device = os::d3d11::Device;
using IVXD3D11DeviceContext = os::d3d11::DeviceContext;

namespace d3d11 {

class IVXD3D11 {
public:
    // Fills both owners, or leaves both empty when Direct3D refuses; never throws.
    virtual void createDevice(std::shared_ptr<IVXD3D11Device>& device,
                              std::shared_ptr<IVXD3D11DeviceContext>& context) = 0;
    virtual ~IVXD3D11() = default;
};

class VXD3D11 : public IVXD3D11 {
public:
    // Loads the runtime and checks that a device can be made. Throws std::runtime_error "Failed
    // to find D3D11CreateDevice function" when the runtime cannot be loaded, "Failed to create
    // D3D11Device" when it makes no device.
    VXD3D11();
    // Over a runtime already opened (the software device in tests); the same checks.
    explicit VXD3D11(std::shared_ptr<os::d3d11::Runtime> runtime);

    void createDevice(std::shared_ptr<IVXD3D11Device>& device,
                      std::shared_ptr<IVXD3D11DeviceContext>& context) override;

private:
    void check();

    std::shared_ptr<os::d3d11::Runtime> runtime_;
};

} // namespace d3d11
} // namespace vx::tk::gpu
