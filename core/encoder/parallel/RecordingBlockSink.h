#pragma once
// A block sink that keeps its blocks in memory, so that a row coded on a task can be written
// later, in row order, by the one thread that writes the stream.

#include "core/encoder/blocks/BlockFrame.h"
#include "core/encoder/blocks/ForwardingBlockSink.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder {

class RecordingBlockSink final : public ForwardingBlockSink<BlockFrame> {
public:
    RecordingBlockSink();

    void begin(std::uint32_t blockClass) override;
    // Keeps the block when it could be sent, as a sink of the stream would.
    bool end(std::uint32_t storeKey) override;
    void abandon() override;

    // Moves the kept blocks into `out` (its old content is dropped) and starts empty.
    void takeInto(std::vector<std::uint8_t>& out);
    // Drops the kept blocks and any open block.
    void clear();

    // Writes the blocks that takeInto gave, in their order, into the sink. False when one of
    // them was not sent.
    static bool replay(const std::vector<std::uint8_t>& recorded, BlockSink& sink);

private:
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> log_;
    std::uint32_t blockClass_ = 0;
    bool open_ = false;
};

} // namespace vx::nazo::vx3::encoder
