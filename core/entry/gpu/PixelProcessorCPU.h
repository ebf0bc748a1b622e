#pragma once
// Compares each presented frame with the one before on the CPU: the surface is copied into one
// of two CPU-readable staging textures, the other holding the frame before, and the tiles are
// compared byte for byte, each stopping at its first difference.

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
    void compareTiles(const os::d3d11::Mapped& current, const os::d3d11::Mapped& previous,
                      std::uint32_t width, std::uint32_t height);

    std::shared_ptr<IVXD3D11Device> device_;
    std::shared_ptr<IVXD3D11DeviceContext> context_;
    std::map<SurfaceHandle, std::shared_ptr<os::d3d11::Texture2D>> surfaces_;
    std::shared_ptr<os::d3d11::Texture2D> staging_[2];
    std::uint32_t previous_ = 0;
};

// True when the two tiles differ in any byte: rows at their own pitches, stopping at the first
// difference.
bool tileDiffers(const std::uint8_t* a, std::int64_t aPitch, const std::uint8_t* b,
                 std::int64_t bPitch, const sys::geometry::RectL& tile);

} // namespace vx::tk::gpu
