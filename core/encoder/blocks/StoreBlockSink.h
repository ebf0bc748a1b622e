#pragma once
// Every block goes out wrapped in a store block: the adapter keeps the inner block in its frame
// store, at an address the head's frame-store calculator chooses, until the frame table names it.

#include "core/encoder/blocks/BufferBlockSink.h"
#include "core/encoder/blocks/ForwardingBlockSink.h"

namespace vx::nazo::vx3::encoder {

class IfbAddressCalculator;

// Outer block: 16-bit length, 0x80, 0x00, 32-bit store address, then the inner block (16-bit
// length, opcode, body) padded to a multiple of 4 bytes. With the 8 bytes of the store header an
// inner block may take at most maxBlockBytes - 8 bytes after padding.
class StoreBlockSink final : public ForwardingBlockSink<BufferBlockSink> {
public:
    // The allocator is not owned and outlives the sink. With `nulling` the inner opcode is 0.
    StoreBlockSink(IBufferSinkWriter& writer, std::uint32_t channel,
                   IfbAddressCalculator& allocator, bool nulling);

    void begin(std::uint32_t blockClass) override;
    // Allocates the padded inner block under the store key (0xFFFFFFFF and other negative keys
    // for this frame only) and sends the block. A block that cannot be sent takes no store space
    // and returns false. The allocator's ConformanceException passes on, the block abandoned.
    bool end(std::uint32_t storeKey) override;
    void abandon() override;

private:
    IfbAddressCalculator* allocator_;
    bool nulling_;
    std::uint8_t* addressAt_ = nullptr;
    std::uint8_t* innerLengthAt_ = nullptr;
    std::uint8_t* innerOpcodeAt_ = nullptr;
    bool headerFits_ = false;
};

} // namespace vx::nazo::vx3::encoder
