/*
 * Passes blocks through to a buffer sink and zeroes their first byte just before they end.
 */
#include "core/encoder/blocks/NullingBlockSink.h"

namespace vx::nazo::vx3::encoder {

NullingBlockSink::NullingBlockSink(IBufferSinkWriter& writer, std::uint32_t channel)
    : ForwardingBlockSink(writer, channel) {}

void NullingBlockSink::begin(std::uint32_t blockClass) {
    target_.begin(blockClass);
    // Remembers where the opcode will land, as the position moves on with each write.
    opcodeAt_ = target_.room() > 0 ? target_.position() : nullptr;
}

bool NullingBlockSink::end(std::uint32_t storeKey) {
    // Overwrites only if something was written after begin().
    if (opcodeAt_ != nullptr && target_.position() > opcodeAt_)
        *opcodeAt_ = 0;
    opcodeAt_ = nullptr;
    return target_.end(storeKey);
}

void NullingBlockSink::abandon() {
    opcodeAt_ = nullptr;
    target_.abandon();
}

} // namespace vx::nazo::vx3::encoder
