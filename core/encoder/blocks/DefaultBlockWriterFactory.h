#pragma once

#include "core/encoder/blocks/BlockWriterFactory.h"
#include "core/sys/logger/Logged.h"

namespace vx::nazo::vx3::encoder {

class IBufferSinkWriter;
class IfbAddressCalculator;

// A value the head set-up keeps on its stack; the sinks it makes keep only the writer and the
// allocator, which outlive them.
class DefaultBlockWriterFactory final : public BlockWriterFactory, public sys::Logger::Logged {
public:
    // `storeAllocator` may be null (heads without a frame store); wrapping asked without one is
    // reported here, once, and the sinks do not wrap.
    DefaultBlockWriterFactory(IBufferSinkWriter& writer, bool sendNullBlocks,
                              bool wrapDataAndControlBlocksInStoreBlocks,
                              IfbAddressCalculator* storeAllocator);

    std::unique_ptr<BlockSink> createSink(std::uint32_t writerChannel) const override;
    std::unique_ptr<BlockSink> createSink() const override { return createSink(0); }
    std::unique_ptr<BlockSink> createPlainSink() const override;

private:
    IBufferSinkWriter* writer_;
    bool sendNullBlocks_;
    bool wrap_;
    IfbAddressCalculator* storeAllocator_;
};

} // namespace vx::nazo::vx3::encoder
