#include "core/encoder/tiles/TileEncoder.h"

#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::encoder {

TileEncoder::TileEncoder(std::shared_ptr<Profile> profile,
                         std::shared_ptr<TsTableSelector> selector,
                         std::unique_ptr<CodedTileCommand> command,
                         std::unique_ptr<BlockSink> writer)
    : profile_(std::move(profile)), selector_(std::move(selector)), command_(std::move(command)),
      writer_(std::move(writer)) {}

void TileEncoder::writeRaw(const std::uint8_t*, std::size_t) {
    VX_ASSERT_FAILED("writeRaw is supported by the raw block writer only");
}

bool TileEncoder::encodeTile(std::int32_t x, std::int32_t y) {
    const std::uint8_t slot = selector_->slotOf(profile_->currentQuantisers().plane[0]);
    buffers_.setTableSlot(slot);
    command_->setTile(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                      buffers_.counts(), buffers_.tableSlots(), buffers_.coefficients());
    return command_->write(*writer_);
}

void TileEncoder::selectChannel(int channel) {
    if (channel == 0 || channel == 1)
        command_->blockClass = static_cast<std::uint32_t>(channel);
}

} // namespace vx::nazo::vx3::encoder
