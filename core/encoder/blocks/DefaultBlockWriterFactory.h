#pragma once

#include "core/encoder/blocks/BlockWriterFactory.h"

namespace vx::nazo::vx3::encoder {

class IBufferSinkWriter;
class IfbAddressCalculator;

// A value the head set-up keeps on its stack; the sinks it makes keep only the writer and the
// allocator, which outlive them.
class DefaultBlockWriterFactory final : public BlockWriterFactory {
public:
    // `storeAllocator` may be null (heads without a frame store).
    DefaultBlockWriterFactory(IBufferSinkWriter& writer, bool sendNullBlocks,
                              bool wrapDataAndControlBlocksInStoreBlocks,
                              IfbAddressCalculator* storeAllocator);

    // Wrapping without a store allocator is reported as an assertion failure; the sink then
    // does not wrap.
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
