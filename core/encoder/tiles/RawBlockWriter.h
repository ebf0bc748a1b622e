#pragma once
// Sends bytes that are already encoded as one block, for encoders that code elsewhere.

#include "core/encoder/codedtile/TileBuffers.h"
#include "core/encoder/tiles/TileSink.h"

namespace vx::nazo::vx3::encoder {

class IBufferSinkWriter;

class RawBlockWriter final : public TileSink {
public:
    // The writer is not owned and outlives this object.
    RawBlockWriter(IBufferSinkWriter& writer, std::int32_t index);

    // Copies the bytes (a whole block, length field included) into room borrowed on writer
    // channel `index` with the channel as block class and commits them. More than the block
    // limit, or more than the room lent (an assertion failure), is dropped.
    void writeRaw(const std::uint8_t* bytes, std::size_t length) override;
    bool encodeTile(std::int32_t x, std::int32_t y) override;
    std::uint8_t* countArray() override { return buffers_.counts(); }
    std::int16_t* coefficientBuffer() override { return buffers_.coefficients(); }
    void selectChannel(int channel) override;

private:
    TileBuffers buffers_;
    IBufferSinkWriter* writer_;
    std::int32_t index_;
    std::int32_t channel_ = 0;
};

} // namespace vx::nazo::vx3::encoder
