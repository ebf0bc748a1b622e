#pragma once
// Compares each presented frame with the one before on the CPU: the surface is copied into one
// of two CPU-readable staging textures, the other holding the frame before, and the tiles are
// compared byte for byte, each stopping at its first difference. The copy is the capture itself:
// the host's surface lives where only the device reads it.

#include "core/entry/gpu/PixelProcessorBase.h"
#include "core/entry/gpu/d3d11/VXD3D11.h"

#include <map>

namespace vx::tk::gpu {

class PixelProcessorCPU : public PixelProcessorBase {
public:
    // The display names its counters; the processor's "SourceId" is 0.
    PixelProcessorCPU(std::shared_ptr<IVXD3D11Device> device,
                      std::shared_ptr<IVXD3D11DeviceContext> context, std::uint32_t display = 0);
    // Surfaces and staging textures first, the context and device last.
    ~PixelProcessorCPU() override;

    void resize(std::uint32_t width, std::uint32_t height) override;
    void releaseSurfaces() override;
    std::uint32_t compareSurface(SurfaceHandle surface, bool option) override;

private:
    os::d3d11::Texture2D* findOrOpen(SurfaceHandle surface);
    bool makeStaging(os::d3d11::Texture2D& surface);

    std::shared_ptr<IVXD3D11Device> device_;
    std::shared_ptr<IVXD3D11DeviceContext> context_;
    std::map<SurfaceHandle, std::shared_ptr<os::d3d11::Texture2D>> surfaces_;
    std::shared_ptr<os::d3d11::Texture2D> staging_[2];
    std::uint32_t previous_ = 0;
};

} // namespace vx::tk::gpu
