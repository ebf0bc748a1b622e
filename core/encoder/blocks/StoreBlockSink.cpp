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
    : inner_(writer, channel), allocator_(&allocator), nulling_(nulling) {}

void StoreBlockSink::begin(std::uint32_t blockClass) {
    using namespace store_block_sink;
    inner_.begin(blockClass);
    inner_.putU8(storeOpcode);
    inner_.putU8(storeSubCode);
    addressAt_ = inner_.position();
    inner_.skip(4);
    innerLengthAt_ = inner_.position();
    inner_.skip(2);
    innerOpcodeAt_ = inner_.position();
    headerFits_ = !inner_.overflowed();
}

bool StoreBlockSink::end(std::uint32_t storeKey) {
    using namespace store_block_sink;
    if (!headerFits_) {
        inner_.end(storeKey);
        return false;
    }
    const auto written = static_cast<std::size_t>(inner_.position() - innerLengthAt_);
    const std::size_t padded = (written + 3) & ~std::size_t{3};
    // The adapter reads the padding as part of the block: stale buffer bytes must not go out.
    for (std::size_t at = written; at < padded; ++at)
        inner_.putU8(0);
    // Store space is taken only for a block that will be sent: an unsent block would hold it
    // and still be listed in the frame table.
    if (inner_.overflowed() || inner_.used() > maxBlockBytes) {
        inner_.end(storeKey);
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
    return inner_.end(storeKey);
}

void StoreBlockSink::abandon() {
    headerFits_ = false;
    inner_.abandon();
}

} // namespace vx::nazo::vx3::encoder
