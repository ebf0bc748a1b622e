#pragma once
// Every block goes out as a null block: the same bytes, opcode 0, which the adapter ignores.

#include "core/encoder/blocks/BufferBlockSink.h"
#include "core/encoder/blocks/ForwardingBlockSink.h"

namespace vx::nazo::vx3::encoder {

class NullingBlockSink final : public ForwardingBlockSink<BufferBlockSink> {
public:
    NullingBlockSink(IBufferSinkWriter& writer, std::uint32_t channel);

    void begin(std::uint32_t blockClass) override;
    bool end(std::uint32_t storeKey) override;
    void abandon() override;

private:
    std::uint8_t* opcodeAt_ = nullptr; // null when the block had no room for it
};

} // namespace vx::nazo::vx3::encoder
