#pragma once
// Runs a primary and a verifier processor side by side, answers with the primary and logs every
// disagreement between them.

#include "core/entry/gpu/PixelProcessor.h"
#include "core/sys/logger/Logged.h"

#include <memory>
#include <string>

namespace vx::tk::gpu {

class SelfVerifyingPixelProcessor : public PixelProcessor, public virtual sys::Logger::Logged {
public:
    SelfVerifyingPixelProcessor(std::unique_ptr<PixelProcessor> primary,
                                std::unique_ptr<PixelProcessor> verifier,
                                std::uint32_t display = 0);

    std::uint32_t compare(SurfaceHandle surface, bool option) override;
    bool configure(std::uint32_t width, std::uint32_t height, std::int32_t unused) override;
    void report(const PixelStatistics& statistics) override;
    TileList changedTiles() override;

private:
    std::unique_ptr<PixelProcessor> primary_;
    std::unique_ptr<PixelProcessor> verifier_;
};

// The two lists as one text: each name, its length and its indices.
std::string tileListDump(const TileList& primary, const TileList& verifier);

} // namespace vx::tk::gpu
