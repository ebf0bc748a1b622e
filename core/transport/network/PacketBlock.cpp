/*
 * Gathers up to three fragments, stamps their headers when the block gets its number, and hands
 * them out one by one. The cursor nextToSend carries the state of a sending round: taking a
 * fragment advances it, and rewinding sets it back to 0 so that the same buffers go out again.
 */
#include "core/transport/network/PacketBlock.h"

#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::transport {

void PacketBlock::addFragment(TuHandle fragment) {
    if (count >= MaxFragments) {
        VX_ASSERT_FAILED("a block holds at most three fragments");
        return;
    }
    fragments[count++] = std::move(fragment);
}

void PacketBlock::setOwner(Transaction* transaction, std::int32_t index) {
    owner_ = transaction;
    indexInTransaction_ = index;
}

std::uint16_t PacketBlock::seal(std::int32_t blockNumber, std::uint8_t flags) {
    if (count != 0 && !sessionSeq.isValid())
        VX_ASSERT_FAILED("a sealed block has a session");
    if ((flags & packet::FlagBlockValid) == 0 && (count > 1 || blockNumber != 0))
        VX_ASSERT_FAILED("a block without a number is one packet numbered 0");
    blockNumber_ = blockNumber;
    std::uint16_t field = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint8_t* header = fragments[i]->data();
        header[8] = sessionSeq.value();
        header[9] = static_cast<std::uint8_t>(indexInTransaction_);
        header[5] = static_cast<std::uint8_t>(header[5] | flags);
        std::uint16_t value = packet::readU16(header + 6);
        // Bits 0 to 9 take the block number, bits 12 to 14 the fragment index, and bit 15 marks
        // the last fragment; bits 10 and 11 keep what they held. From a zero field, block 5 with
        // three fragments gives 0x0005, 0x1005 and 0xA005.
        value = static_cast<std::uint16_t>((blockNumber & 0x3FF) | (value & 0xFC00));
        value = static_cast<std::uint16_t>((value & 0x8FFF) | (i << 12));
        if (i + 1 == count)
            value = static_cast<std::uint16_t>(value | 0x8000);
        packet::writeU16(header + 6, value);
        field = value;
    }
    return field;
}

bool PacketBlock::rewind() {
    if (nextToSend == 0)
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint8_t* header = fragments[i]->data();
        header[5] =
            static_cast<std::uint8_t>((header[5] & ~packet::FlagEcho) | packet::FlagRetransmission);
    }
    nextToSend = 0;
    return true;
}

// Call only while hasFragmentToSend() is true: the index is not checked here.
TuBuffer& PacketBlock::takeNextFragment() {
    return *fragments[nextToSend++];
}

} // namespace vx::nazo::vx3::transport
