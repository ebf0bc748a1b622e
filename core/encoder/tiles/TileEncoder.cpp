#include "core/encoder/tiles/TileEncoder.h"

#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/sys/assert/Assert.h"

#include <algorithm>

namespace vx::nazo::vx3::encoder {

TileEncoder::TileEncoder(std::shared_ptr<Profile> profile,
                         std::shared_ptr<TsTableSelector> selector,
                         std::unique_ptr<CodedTileCommand> command,
                         std::unique_ptr<BlockSink> writer)
    : Identity("TileEncoder", {}, nullptr), Logged("TileEncoder"), profile_(std::move(profile)),
      selector_(std::move(selector)), command_(std::move(command)), writer_(std::move(writer)) {}

void TileEncoder::writeRaw(const std::uint8_t*, std::size_t) {
    VX_ASSERT_FAILED("writeRaw is supported by the raw block writer only");
}

bool TileEncoder::encodeTile(std::int32_t x, std::int32_t y) {
    const std::uint8_t slot = selector_->slotOf(profile_->currentQuantisers().plane[0]);
    buffers_.setTableSlot(slot);
    if (writeTile(x, y))
        return true;
    // Only the table slot's tables are loaded, so the tile cannot be coded coarser: it goes
    // without its finest coefficients instead, and never stays unsent with the old picture shown.
    std::uint8_t* counts = buffers_.counts();
    std::int16_t* coefficients = buffers_.coefficients();
    for (const int kept : {32, 16, 8, 4, 0}) {
        // A plane's count is the run of zeros that ends it after its last coefficient sent, which
        // is not a zero itself.
        for (int i = 0; i < planesPerBlock * blocksPerTile; ++i) {
            std::int16_t* plane = coefficients + i * coefficientsPerPlane;
            int last = std::min(63 - int{counts[i]}, kept);
            std::fill(plane + last + 1, plane + coefficientsPerPlane, std::int16_t{0});
            while (last > 0 && plane[last] == 0)
                --last;
            counts[i] = static_cast<std::uint8_t>(63 - last);
        }
        if (writeTile(x, y)) {
            VX_LOG(sys::Logger::Debug)
                << "tile at " << x << ", " << y << " too large for one block; sent with "
                << int{kept} << " coefficients a plane";
            return true;
        }
    }
    VX_LOG(sys::Logger::Error) << "tile at " << x << ", " << y
                               << " cannot be sent even without its coefficients";
    return false;
}

bool TileEncoder::writeTile(std::int32_t x, std::int32_t y) {
    command_->setTile(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                      buffers_.counts(), buffers_.tableSlots(), buffers_.coefficients());
    return command_->write(*writer_);
}

void TileEncoder::selectChannel(int channel) {
    if (channel == 0 || channel == 1)
        command_->blockClass = static_cast<std::uint32_t>(channel);
}

} // namespace vx::nazo::vx3::encoder
