/*
 * Compares two presented surfaces on the graphics device with a compute shader that leaves one
 * count per tile in a buffer, then reads the counts back and lists the tiles whose count is above
 * zero. No frame is copied: the one before is read from the surface it was presented in,
 * remembered by its handle. The constructor makes the shader and constant buffer, resize makes the
 * buffers sized by the tile count, and compareSurface clears, dispatches and reads back in that
 * order.
 */
#include "core/entry/gpu/PixelProcessorCS.h"

#include <cstring>
#include <stdexcept>

namespace vx::tk::gpu {

namespace d = os::d3d11;

PixelProcessorCS::PixelProcessorCS(std::shared_ptr<IVXD3D11Device> device,
                                   std::shared_ptr<IVXD3D11DeviceContext> context,
                                   std::uint32_t sourceId, bool dispatchTiming)
    : sys::Logger::Logged("PixelProcessorCS", displayContext(sourceId)),
      PixelProcessorBase(sourceId), device_(std::move(device)), context_(std::move(context)),
      dispatchTiming_(dispatchTiming) {
    // Profile 4 is recognised by shaderProfile but refused here like the rest.
    if (shaderProfile() != 5)
        throw std::runtime_error("No compatible shader profile found.");
    if (device_->createComputeShader(device_->tileDifferenceProgram(), shader_) != d::Ok ||
        !shader_)
        throw std::runtime_error("Failed to create compute shader!");
    d::BufferDesc constants;
    // Direct3D 11 wants constant buffers in multiples of 16 bytes, so the single value in use is
    // padded to four words.
    constants.byteWidth = 16;
    constants.usage = d::Usage::Dynamic;
    constants.bindFlags = d::bind::ConstantBuffer;
    constants.cpuAccess = d::cpu::Write;
    if (device_->createBuffer(constants, nullptr, constants_) != d::Ok || !constants_)
        throw std::runtime_error("Failed to create constant buffer");
    if (dispatchTiming_) {
        VX_LOG(sys::Logger::Info) << "dispatch timing on";
        // Made only when timing is on, so otherwise the counter does not exist at all.
        dispatchTime_ = std::make_unique<sys::instrumentation::Level32>(this, "DispatchTime", 0);
        if (device_->createEventQuery(query_) != d::Ok)
            query_.reset();
    }
}

PixelProcessorCS::~PixelProcessorCS() {
    releaseSurfaces();
    query_.reset();
    resultStaging_.reset();
    resultView_.reset();
    results_.reset();
    constants_.reset();
    shader_.reset();
    context_.reset();
    device_.reset();
}

// Gives -1 without a device, 5 from feature level 11.0 up, 4 when an older device supports compute
// shaders, and 0 otherwise.
std::int32_t PixelProcessorCS::shaderProfile() {
    if (!device_)
        return -1;
    if (device_->featureLevel() >= d::Level11_0)
        return 5;
    bool supported = false;
    if (device_->checkComputeShaders4x(supported) == d::Ok && supported)
        return 4;
    return 0;
}

void PixelProcessorCS::resize(std::uint32_t width, std::uint32_t height) {
    const TileGrid frame{width, height};
    // One 4-byte count per tile: a 1280 x 640 frame has 20 x 10 = 200 tiles and needs 800 bytes.
    tileCount_ = frame.tileCount();
    VX_LOG(sys::Logger::Info) << tileCount_ << " tiles";
    // The old buffers go first, so none sized for the old tile count is left if a step below
    // throws.
    results_.reset();
    resultView_.reset();
    resultStaging_.reset();
    // Computed in 64 bits because byteWidth has 32: 2^30 tiles would need 2^32 bytes, which would
    // wrap to 0.
    if (std::uint64_t{tileCount_} * 4 > 0xFFFFFFFF)
        throw std::runtime_error("Failed to create result buffer!");
    d::BufferDesc result;
    result.byteWidth = tileCount_ * 4;
    result.usage = d::Usage::Default;
    result.bindFlags = d::bind::UnorderedAccess | d::bind::ShaderResource;
    result.miscFlags = d::misc::BufferStructured;
    result.structureStride = 4;
    if (device_->createBuffer(result, nullptr, results_) != d::Ok || !results_)
        throw std::runtime_error("Failed to create result buffer!");
    if (device_->createUnorderedAccessView(*results_, 0, tileCount_, resultView_) != d::Ok ||
        !resultView_)
        throw std::runtime_error("Failed to create unordered access view for result buffer!");
    // The processor cannot map the default-usage buffer for reading, so the counts go through this
    // one. It keeps the same size because copyResource copies whole resources.
    d::BufferDesc staging = result;
    staging.usage = d::Usage::Staging;
    staging.bindFlags = 0;
    staging.cpuAccess = d::cpu::Read;
    if (device_->createBuffer(staging, nullptr, resultStaging_) != d::Ok || !resultStaging_)
        throw std::runtime_error("Failed to create result staging buffer!");
}

void PixelProcessorCS::releaseSurfaces() {
    surfaces_.clear();
    // The flag, not a zero handle, says that there is no frame before. The result buffers stay, as
    // only resize replaces them.
    hasPrevious_ = false;
    previous_ = 0;
    inputSurfaces_ = 0;
}

PixelProcessorCS::Opened* PixelProcessorCS::findOrOpen(SurfaceHandle surface) {
    const auto found = surfaces_.find(surface);
    if (found != surfaces_.end())
        return &found->second;
    Opened opened;
    d::Result result = device_->openSharedResource(surface, opened.texture);
    if (result != d::Ok || !opened.texture) {
        const int level = openFailureLevel(surface);
        VX_LOG(level) << "surface 0x" << std::hex << surface << " cannot be opened (result 0x"
                      << result << "): the host's rectangles are used";
        return nullptr;
    }
    result = device_->createShaderResourceView(*opened.texture, d::FormatB8G8R8A8, opened.view);
    // `opened` is still local here, so the texture is let go with it and the next present starts
    // afresh.
    if (result != d::Ok || !opened.view) {
        const int level = openFailureLevel(surface);
        VX_LOG(level) << "surface 0x" << std::hex << surface << " has no resource view (result 0x"
                      << result << "): the host's rectangles are used";
        return nullptr;
    }
    // A std::map does not move its elements on insertion, so this pointer stays good when other
    // surfaces are opened later.
    Opened* kept = &surfaces_.emplace(surface, std::move(opened)).first->second;
    inputSurfaces_ = static_cast<std::uint32_t>(surfaces_.size());
    return kept;
}

std::uint32_t PixelProcessorCS::compareSurface(SurfaceHandle surface, bool option) {
    checkOption(option);
    VX_LOG(sys::Logger::Verbose) << "compare surface 0x" << std::hex << surface;
    Opened* current = findOrOpen(surface);
    // Returns before previous_ is recorded, so the next comparison is made with the last surface
    // that did open.
    if (current == nullptr)
        return CompareFailed;
    std::uint32_t answer = CompareFailed;
    if (switchedOn()) {
        tiles_.clear();
        answer = WholeFrame;
    } else if (hasPrevious_ && resultView_) {
        // Found without opening anything: previous_ is set only after its surface was opened, and
        // releaseSurfaces forgets both together.
        Opened* before = findOrOpen(previous_);
        if (before != nullptr) {
            const std::uint32_t zero[4] = {0, 0, 0, 0};
            // The buffer is used again for every comparison, so counts of the last one must not
            // remain in tiles that the shader does not write.
            context_->clearUnorderedAccessViewUint(*resultView_, zero);
            dispatch(*before, *current);
            readBack();
            answer = TilesValid;
        }
    }
    // Recorded whatever the answer, so that the first comparison after opening prepares the
    // next one instead of answering "nothing to compare" for ever.
    previous_ = surface;
    hasPrevious_ = true;
    return answer;
}

void PixelProcessorCS::waitIdle() {
    if (!query_)
        return;
    context_->end(*query_);
    // Spins until the device has passed the query; a result other than NotYet, even an error, ends
    // the wait. This stalls the calling thread, so it is used for timing alone.
    while (context_->getData(*query_) == d::NotYet) {
    }
}

void PixelProcessorCS::dispatch(Opened& previous, Opened& current) {
    // The order matters: the frame before is in slot 0 and the new one in slot 1.
    context_->csSetShaderResources(0, {previous.view.get(), current.view.get()});
    context_->csSetUnorderedAccessViews(0, {resultView_.get()});
    d::Mapped mapped;
    if (context_->map(*constants_, d::MapKind::WriteDiscard, mapped) == d::Ok &&
        mapped.data != nullptr) {
        // WriteDiscard leaves the old contents undefined, so all four words are written, not just
        // the first.
        const std::uint32_t words[4] = {grid().tilesPerRow(), 0, 0, 0};
        std::memcpy(mapped.data, words, sizeof words);
        context_->unmap(*constants_);
    } else {
        VX_LOG(sys::Logger::Error) << "the constant buffer cannot be written";
    }
    context_->csSetConstantBuffers(0, {constants_.get()});
    context_->csSetShader(shader_.get());
    std::int64_t started = 0;
    if (dispatchTiming_) {
        // Work queued earlier is finished first, so that it does not count towards this dispatch.
        waitIdle();
        started = elapsedMs();
    }
    // One thread group for each tile: 20 x 10 groups for a 1280 x 640 frame.
    context_->dispatch(grid().tilesPerRow(), grid().tileRows(), 1);
    if (dispatchTiming_ && dispatchTime_) {
        waitIdle();
        dispatchTimes_.add(static_cast<std::uint32_t>(elapsedMs() - started));
        *dispatchTime_ = dispatchTimes_.average();
    }
    // A Direct3D 11 context keeps references to what is bound. Unbinding lets releaseSurfaces
    // really free the surfaces and frees the result buffer for the copy that follows.
    context_->csSetShader(nullptr);
    context_->csSetUnorderedAccessViews(0, {nullptr});
    context_->csSetShaderResources(0, {nullptr, nullptr});
    context_->csSetConstantBuffers(0, {nullptr});
}

void PixelProcessorCS::readBack() {
    tiles_.clear();
    context_->copyResource(*resultStaging_, *results_);
    d::Mapped mapped;
    // Mapping for reading waits until the device has done the copy, so the counts belong to this
    // comparison.
    const d::Result result = context_->map(*resultStaging_, d::MapKind::Read, mapped);
    if (result != d::Ok || mapped.data == nullptr) {
        VX_LOG(sys::Logger::Warn) << "the tile counts cannot be read: result 0x" << std::hex
                                  << result;
        return;
    }
    const auto* counts = static_cast<const std::uint8_t*>(mapped.data);
    // tileCount_ also set the size of the staging buffer in resize, so the loop stays within it.
    // Walking by index gives the tiles in row-major order.
    for (std::uint32_t i = 0; i < tileCount_; ++i) {
        std::int32_t count = 0;
        std::memcpy(&count, counts + std::size_t{i} * 4, 4);
        if (count > 0)
            tiles_.push_back(i);
    }
    context_->unmap(*resultStaging_);
}

} // namespace vx::tk::gpu
