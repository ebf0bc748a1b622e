#include "core/encoder/blocks/NullingBlockSink.h"

namespace vx::nazo::vx3::encoder {

NullingBlockSink::NullingBlockSink(IBufferSinkWriter& writer, std::uint32_t channel)
    : inner_(writer, channel) {}

void NullingBlockSink::begin(std::uint32_t blockClass) {
    inner_.begin(blockClass);
    opcodeAt_ = inner_.room() > 0 ? inner_.position() : nullptr;
}

bool NullingBlockSink::end(std::uint32_t storeKey) {
    if (opcodeAt_ != nullptr && inner_.position() > opcodeAt_)
        *opcodeAt_ = 0;
    opcodeAt_ = nullptr;
    return inner_.end(storeKey);
}

void NullingBlockSink::abandon() {
    opcodeAt_ = nullptr;
    inner_.abandon();
}

} // namespace vx::nazo::vx3::encoder
