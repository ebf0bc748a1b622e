#pragma once
// Codes tiles with the tables in force and writes each as one coded-tile block.

#include "core/encoder/blocks/BlockSink.h"
#include "core/encoder/codedtile/CodedTileCommand.h"
#include "core/encoder/codedtile/TileBuffers.h"
#include "core/encoder/tiles/TileSink.h"
#include "core/sys/logger/Logged.h"

#include <memory>

namespace vx::nazo::vx3::encoder {

class Profile;
class TsTableSelector;

class TileEncoder final : public TileSink, public sys::Logger::Logged {
public:
    // The command and the sink are owned; profile and selector are shared read-only between the
    // head's tile encoders while tiles are coded.
    TileEncoder(std::shared_ptr<Profile> profile, std::shared_ptr<TsTableSelector> selector,
                std::unique_ptr<CodedTileCommand> command, std::unique_ptr<BlockSink> writer);

    void writeRaw(const std::uint8_t* bytes, std::size_t length) override;
    // Every block of the tile takes the slot of the current tables; the block's class is the
    // channel and its store key (y << 16) | x. A tile too large for one block is sent without its
    // finest coefficients, as many left out as it takes; false only when not even its coarsest
    // part is sent. The selector's and the sink's exceptions pass on.
    bool encodeTile(std::int32_t x, std::int32_t y) override;
    std::uint8_t* countArray() override { return buffers_.counts(); }
    std::int16_t* coefficientBuffer() override { return buffers_.coefficients(); }
    void selectChannel(int channel) override;

    TileBuffers& buffers() { return buffers_; }

private:
    bool writeTile(std::int32_t x, std::int32_t y);

    std::shared_ptr<Profile> profile_;
    std::shared_ptr<TsTableSelector> selector_;
    std::unique_ptr<CodedTileCommand> command_;
    std::unique_ptr<BlockSink> writer_;
    TileBuffers buffers_;
};

} // namespace vx::nazo::vx3::encoder
