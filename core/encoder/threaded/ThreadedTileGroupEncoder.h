#pragma once
// Encoder kind 3: hands the frame's regions to an external encoder and lets a sender thread write
// what it coded into the stream through a raw block writer.

#include "core/encoder/groups/TileGroupEncoder.h"
#include "core/encoder/stats/StatsGatherer.h"
#include "core/encoder/threaded/ExternalEncoder.h"
#include "core/encoder/threaded/ThreadedTGSender.h"

#include <memory>

namespace vx::nazo::vx3::encoder {

class Profile;

class ThreadedTileGroupEncoder final : public RowTileGroupEncoder {
public:
    // Throws std::runtime_error when the external encoder codes nothing (the null one): such an
    // encoder would leave the display blank, so the configuration is refused.
    ThreadedTileGroupEncoder(std::shared_ptr<Profile> profile,
                             std::unique_ptr<TileSink> tileEncoder,
                             const ExternalEncoderFactory& externals,
                             const ThreadedTGSenderFactory& senders,
                             std::unique_ptr<encoderstats::StatsGatherer> gatherer);
    // The sender stops first, so that the tile encoder outlives its thread.
    ~ThreadedTileGroupEncoder() override;

    // std::runtime_error "Packing not supported" for anything but 2.
    void setPacking(int format) override;
    void setSize(std::int32_t width, std::int32_t height) override;
    void fill(const sys::geometry::RectL&, std::uint32_t) override {}
    void selectChannel(int channel) override;
    // Elements beyond the external encoder's array are reported and not sent.
    void encode(const std::vector<TileGroup>& groups, TileSize tile) override;
    bool isParallel() const override { return false; }
    void encodeRow(const TileGroup&, TileSize, TileSink&, encoderstats::StatsGatherer&) override {}

private:
    std::shared_ptr<Profile> profile_;
    std::unique_ptr<TileSink> tileEncoder_;
    std::unique_ptr<encoderstats::StatsGatherer> gatherer_;
    std::unique_ptr<ExternalEncoder> external_;
    std::unique_ptr<ThreadedTGSender> sender_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

} // namespace vx::nazo::vx3::encoder
