#include "core/encoder/blocks/StoreBlockSink.h"

#include "core/encoder/framestore/IfbAddressCalculator.h"

namespace vx::nazo::vx3::encoder {

namespace store_block_sink {
constexpr std::uint8_t storeOpcode = 0x80;
constexpr std::uint8_t storeSubCode = 0x00;

void storeLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
} // namespace store_block_sink

StoreBlockSink::StoreBlockSink(IBufferSinkWriter& writer, std::uint32_t channel,
                               IfbAddressCalculator& allocator, bool nulling)
    : ForwardingBlockSink(writer, channel), allocator_(&allocator), nulling_(nulling) {}

void StoreBlockSink::begin(std::uint32_t blockClass) {
    using namespace store_block_sink;
    target_.begin(blockClass);
    target_.putU8(storeOpcode);
    target_.putU8(storeSubCode);
    addressAt_ = target_.position();
    target_.skip(4);
    innerLengthAt_ = target_.position();
    target_.skip(2);
    innerOpcodeAt_ = target_.position();
    headerFits_ = !target_.overflowed();
}

bool StoreBlockSink::end(std::uint32_t storeKey) {
    using namespace store_block_sink;
    if (!headerFits_) {
        target_.end(storeKey);
        return false;
    }
    const auto written = static_cast<std::size_t>(target_.position() - innerLengthAt_);
    const std::size_t padded = (written + 3) & ~std::size_t{3};
    // The adapter reads the padding as part of the block: stale buffer bytes must not go out.
    for (std::size_t at = written; at < padded; ++at)
        target_.putU8(0);
    // Store space is taken only for a block that will be sent: an unsent block would hold it
    // and still be listed in the frame table.
    if (target_.overflowed() || target_.used() > maxBlockBytes) {
        target_.end(storeKey);
        return false;
    }
    std::uint32_t address = 0;
    try {
        address = allocator_->allocate(static_cast<std::uint16_t>(padded),
                                       static_cast<std::int32_t>(storeKey));
    } catch (...) {
        abandon();
        throw;
    }
    storeLittleEndian(addressAt_, address, 4);
    storeLittleEndian(innerLengthAt_, static_cast<std::uint32_t>(padded - 2), 2);
    if (nulling_ && written > 2)
        *innerOpcodeAt_ = 0;
    return target_.end(storeKey);
}

void StoreBlockSink::abandon() {
    headerFits_ = false;
    target_.abandon();
}

} // namespace vx::nazo::vx3::encoder
