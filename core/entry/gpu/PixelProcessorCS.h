#pragma once
// Compares each presented frame with the one before on the graphics processor: one compute
// group per tile counts the channels that differ, and only the tile counts are read back. Every
// buffer is made in resize and reused.

#include "core/entry/gpu/PixelProcessorBase.h"
#include "core/entry/gpu/d3d11/VXD3D11.h"
#include "core/sys/time/SlidingWindowAverage.h"

#include <map>

namespace vx::tk::gpu {

class PixelProcessorCS : public PixelProcessorBase {
public:
    // Throws std::runtime_error "No compatible shader profile found.", "Failed to create compute
    // shader!" or "Failed to create constant buffer".
    PixelProcessorCS(std::shared_ptr<IVXD3D11Device> device,
                     std::shared_ptr<IVXD3D11DeviceContext> context, std::uint32_t sourceId,
                     bool dispatchTiming);
    ~PixelProcessorCS() override;

    // Throws std::runtime_error "Failed to create result buffer!", "Failed to create unordered
    // access view for result buffer!" or "Failed to create result staging buffer!".
    void resize(std::uint32_t width, std::uint32_t height) override;
    void releaseSurfaces() override;
    std::uint32_t compareSurface(SurfaceHandle surface, bool option) override;

private:
    struct Opened {
        std::shared_ptr<os::d3d11::Texture2D> texture;
        std::shared_ptr<os::d3d11::ShaderResourceView> view;
    };

    // 5 for feature level 11_0 and above, 4 with compute shaders 4.x, else 0.
    std::int32_t shaderProfile();
    Opened* findOrOpen(SurfaceHandle surface);
    void dispatch(Opened& previous, Opened& current);
    void waitIdle();
    void readBack();

    std::shared_ptr<IVXD3D11Device> device_;
    std::shared_ptr<IVXD3D11DeviceContext> context_;
    std::shared_ptr<os::d3d11::ComputeShader> shader_;
    std::shared_ptr<os::d3d11::Buffer> constants_;
    std::shared_ptr<os::d3d11::Buffer> results_;
    std::shared_ptr<os::d3d11::UnorderedAccessView> resultView_;
    std::shared_ptr<os::d3d11::Buffer> resultStaging_;
    std::uint32_t tileCount_ = 0;
    std::map<SurfaceHandle, Opened> surfaces_;
    // The surface compared last; a comparison needs one.
    SurfaceHandle previous_ = 0;
    bool hasPrevious_ = false;
    bool dispatchTiming_;
    std::shared_ptr<os::d3d11::Query> query_;
    nazo::SlidingWindowAverage<std::uint32_t, 100> dispatchTimes_;
    std::unique_ptr<sys::instrumentation::Level32> dispatchTime_;
};

} // namespace vx::tk::gpu
