#include "core/encoder/blocks/DefaultBlockWriterFactory.h"

#include "core/encoder/blocks/BufferBlockSink.h"
#include "core/encoder/blocks/NullingBlockSink.h"
#include "core/encoder/blocks/StoreBlockSink.h"
#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::encoder {

DefaultBlockWriterFactory::DefaultBlockWriterFactory(IBufferSinkWriter& writer, bool sendNullBlocks,
                                                     bool wrapDataAndControlBlocksInStoreBlocks,
                                                     IfbAddressCalculator* storeAllocator)
    : writer_(&writer), sendNullBlocks_(sendNullBlocks),
      wrap_(wrapDataAndControlBlocksInStoreBlocks), storeAllocator_(storeAllocator) {}

std::unique_ptr<BlockSink> DefaultBlockWriterFactory::createSink(std::uint32_t channel) const {
    if (wrap_) {
        if (storeAllocator_ != nullptr)
            return std::make_unique<StoreBlockSink>(*writer_, channel, *storeAllocator_,
                                                    sendNullBlocks_);
        VX_ASSERT_FAILED("a store allocator for wrapped blocks");
    }
    if (sendNullBlocks_)
        return std::make_unique<NullingBlockSink>(*writer_, channel);
    return std::make_unique<BufferBlockSink>(*writer_, channel);
}

std::unique_ptr<BlockSink> DefaultBlockWriterFactory::createPlainSink() const {
    return std::make_unique<BufferBlockSink>(*writer_, 0);
}

} // namespace vx::nazo::vx3::encoder
