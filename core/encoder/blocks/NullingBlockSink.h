#pragma once
// Every block goes out as a null block: the same bytes, opcode 0, which the adapter ignores.

#include "core/encoder/blocks/BufferBlockSink.h"

namespace vx::nazo::vx3::encoder {

class NullingBlockSink final : public BlockSink {
public:
    NullingBlockSink(IBufferSinkWriter& writer, std::uint32_t channel);

    void begin(std::uint32_t blockClass) override;
    bool end(std::uint32_t storeKey) override;
    std::uint8_t* position() override { return inner_.position(); }
    void skip(std::size_t n) override { inner_.skip(n); }
    void putU8(std::uint8_t value) override { inner_.putU8(value); }
    void putU16(std::uint16_t value) override { inner_.putU16(value); }
    void putU32(std::uint32_t value) override { inner_.putU32(value); }
    std::size_t room() const override { return inner_.room(); }
    void abandon() override;

private:
    BufferBlockSink inner_;
    std::uint8_t* opcodeAt_ = nullptr; // null when the block had no room for it
};

} // namespace vx::nazo::vx3::encoder
