/*
 * Captures each presented surface into one of two staging textures and compares it there with the
 * other, which holds the frame before. The textures swap roles after both have been mapped. They
 * are made when the first surface is opened and last until releaseSurfaces, while opened surfaces
 * are kept by handle so that each is opened once.
 */
#include "core/entry/gpu/PixelProcessorCPU.h"

#include "core/entry/gpu/ChangedTiles.h"

namespace vx::tk::gpu {

PixelProcessorCPU::PixelProcessorCPU(std::shared_ptr<IVXD3D11Device> device,
                                     std::shared_ptr<IVXD3D11DeviceContext> context,
                                     std::uint32_t display)
    : sys::Logger::Logged("PixelProcessorCPU", displayContext(display)), PixelProcessorBase(0),
      device_(std::move(device)), context_(std::move(context)) {}

PixelProcessorCPU::~PixelProcessorCPU() {
    releaseSurfaces();
    context_.reset();
    device_.reset();
}

// Nothing to do: the staging textures take their size from the first surface opened, not from
// here.
void PixelProcessorCPU::resize(std::uint32_t, std::uint32_t) {}

// Called by configure. With the staging textures gone, the next surface opened makes them again in
// its own size.
void PixelProcessorCPU::releaseSurfaces() {
    surfaces_.clear();
    staging_[0].reset();
    staging_[1].reset();
    previous_ = 0;
    inputSurfaces_ = 0;
}

bool PixelProcessorCPU::makeStaging(os::d3d11::Texture2D& surface) {
    // Starts from the surface's own description because copyResource needs the same size and
    // format. A staging texture cannot be bound to the pipeline, so the bind flags are cleared.
    os::d3d11::TextureDesc desc = surface.describe();
    desc.usage = os::d3d11::Usage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccess = os::d3d11::cpu::Read;
    desc.miscFlags = 0;
    for (auto& staging : staging_) {
        const os::d3d11::Result result = device_->createTexture2D(desc, staging);
        if (result != os::d3d11::Ok || !staging) {
            VX_LOG(sys::Logger::Error) << "no staging texture: result 0x" << std::hex << result;
            // Both are dropped, even if the first was made: findOrOpen looks at staging_[0] alone
            // to decide whether they exist.
            staging_[0].reset();
            staging_[1].reset();
            return false;
        }
        // Both get the surface as it is now, so the first comparison has a frame before to work
        // with and reports only what changed since the opening.
        context_->copyResource(*staging, surface);
    }
    previous_ = 0;
    return true;
}

os::d3d11::Texture2D* PixelProcessorCPU::findOrOpen(SurfaceHandle surface) {
    const auto found = surfaces_.find(surface);
    if (found != surfaces_.end())
        return found->second.get();
    std::shared_ptr<os::d3d11::Texture2D> texture;
    const os::d3d11::Result result = device_->openSharedResource(surface, texture);
    if (result != os::d3d11::Ok || !texture) {
        const int level = openFailureLevel(surface);
        VX_LOG(level) << "surface 0x" << std::hex << surface << " cannot be opened (result 0x"
                      << result << "): the host's rectangles are used";
        return nullptr;
    }
    // A failure here returns before the surface is stored, so its next present tries the whole
    // opening again.
    if (!staging_[0] && !makeStaging(*texture))
        return nullptr;
    // Taken before the move empties `texture`; it stays valid as long as the map owns the texture.
    os::d3d11::Texture2D* opened = texture.get();
    surfaces_.emplace(surface, std::move(texture));
    inputSurfaces_ = static_cast<std::uint32_t>(surfaces_.size());
    return opened;
}

std::uint32_t PixelProcessorCPU::compareSurface(SurfaceHandle surface, bool option) {
    checkOption(option);
    os::d3d11::Texture2D* texture = findOrOpen(surface);
    if (texture == nullptr)
        return CompareFailed;
    tiles_.clear();
    if (!staging_[0] || !staging_[1])
        return CompareFailed;
    // previous_ is 0 or 1, so this picks the other texture, and the frame before is not
    // overwritten.
    const std::uint32_t next = 1 - previous_;
    os::d3d11::Texture2D& fresh = *staging_[next];
    os::d3d11::Texture2D& before = *staging_[previous_];
    context_->copyResource(fresh, *texture);
    os::d3d11::Mapped current;
    os::d3d11::Mapped previous;
    if (context_->map(fresh, os::d3d11::MapKind::Read, current) != os::d3d11::Ok) {
        VX_LOG(sys::Logger::Error) << "the new frame cannot be mapped";
        return CompareFailed;
    }
    if (context_->map(before, os::d3d11::MapKind::Read, previous) != os::d3d11::Ok) {
        // previous_ has not moved yet on either map failure, so the next call captures into the
        // same texture again and compares with the older frame.
        context_->unmap(fresh);
        VX_LOG(sys::Logger::Error) << "the frame before cannot be mapped";
        return CompareFailed;
    }
    // Moved before the switched-on test, so that a whole-frame answer also leaves this frame as
    // the one to compare with next.
    previous_ = next;
    if (switchedOn()) {
        context_->unmap(fresh);
        context_->unmap(before);
        return WholeFrame;
    }
    // Never read outside the mapped surface: tiles beyond it are left out.
    const os::d3d11::TextureDesc desc = fresh.describe();
    appendChangedTiles(grid(), desc.width, desc.height,
                       {static_cast<const std::uint8_t*>(current.data), current.rowPitch},
                       {static_cast<const std::uint8_t*>(previous.data), previous.rowPitch},
                       tiles_);
    // Both must be unmapped before the next call, as Direct3D 11 does not copy into a mapped
    // resource.
    context_->unmap(fresh);
    context_->unmap(before);
    return TilesValid;
}

} // namespace vx::tk::gpu
