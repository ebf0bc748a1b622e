/*
 * Chooses the sink that a block writer sends through. Wrapping in store blocks takes precedence,
 * then nulling, and direct writing is what remains. The choice rests on flags fixed at
 * construction, so sinks made for different channels behave alike.
 */
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"

#include "core/encoder/blocks/BufferBlockSink.h"
#include "core/encoder/blocks/NullingBlockSink.h"
#include "core/encoder/blocks/StoreBlockSink.h"

namespace vx::nazo::vx3::encoder {

DefaultBlockWriterFactory::DefaultBlockWriterFactory(IBufferSinkWriter& writer, bool sendNullBlocks,
                                                     bool wrapDataAndControlBlocksInStoreBlocks,
                                                     IfbAddressCalculator* storeAllocator)
    : Identity("DefaultBlockWriterFactory", {}, nullptr), Logged("DefaultBlockWriterFactory"),
      writer_(&writer), sendNullBlocks_(sendNullBlocks),
      wrap_(wrapDataAndControlBlocksInStoreBlocks && storeAllocator != nullptr),
      storeAllocator_(storeAllocator) {
    // Missing storage downgrades the request with a warning instead of failing, and wrap_ is
    // already false by then.
    if (wrapDataAndControlBlocksInStoreBlocks && storeAllocator == nullptr)
        VX_LOG(sys::Logger::Warn) << "store blocks asked for a head without a frame store; its "
                                     "blocks are sent unwrapped";
}

std::unique_ptr<BlockSink> DefaultBlockWriterFactory::createSink(std::uint32_t channel) const {
    // wrap_ implies a non-null allocator, which makes the dereference valid. Nulling isn't lost
    // here: the flag is passed on to the wrapping sink.
    if (wrap_)
        return std::make_unique<StoreBlockSink>(*writer_, channel, *storeAllocator_,
                                                sendNullBlocks_);
    if (sendNullBlocks_)
        return std::make_unique<NullingBlockSink>(*writer_, channel);
    return std::make_unique<BufferBlockSink>(*writer_, channel);
}

// Ignores both options and stays on channel 0.
std::unique_ptr<BlockSink> DefaultBlockWriterFactory::createPlainSink() const {
    return std::make_unique<BufferBlockSink>(*writer_, 0);
}

} // namespace vx::nazo::vx3::encoder
