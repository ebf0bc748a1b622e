/*
 * Lets DATA through in block order and keeps a single MAP packet that names the next block wanted.
 * onData advances that number, a change of request bits or the timer marks a MAP due, and takeMap
 * fills in the number and lends out the buffer, which stays owned here.
 */
#include "core/transport/network/InBlockTracker.h"

#include <cstring>

namespace vx::nazo::vx3::transport {

InBlockTracker::InBlockTracker(const sys::Clock& clock, BufferAllocator& allocator,
                               const TransactionIndex& index)
    : Identity("", {}, nullptr), clock_(clock), index_(index), mapTu_(allocator.allocate()) {
    std::uint8_t* map = mapTu_->data();
    packet::writeHeader(map, packet::Map, 0, 0, packet::MapPayloadSize);
    std::memset(map + packet::HeaderSize, 0, packet::MapPayloadSize);
}

void InBlockTracker::onRequestBits(const packet::View& packet) {
    const std::uint8_t request = packet.flags & 7;
    if (request != lastRequest_) {
        lastRequest_ = request;
        mapDue_ = true;
    }
}

void InBlockTracker::onData(const packet::View& packet) {
    if ((packet.blockField & 0x3FF) == expectedBlock_) {
        // The low five bits are the session and the rest the sequence: 0x43 is session 3, sequence
        // 2.
        const SessionSeq id(packet.sessionSeq & 0x1F, packet.sessionSeq >> 5);
        if (TransactionFacilitator* handler = index_.lookup(id)) {
            // A refused block leaves the number as it is, so the same block is awaited again; 1023
            // is followed by 0.
            if (handler->dataReceived(packet.header, packet.payload, packet.payloadLength))
                expectedBlock_ = (expectedBlock_ + 1) & 0x3FF;
        }
    }
    // Read even from a packet that was dropped, so that the adapter still learns which block is
    // wanted.
    onRequestBits(packet);
}

void InBlockTracker::checkMapTimer() {
    if (clock_.now() - lastMapTime_ >= mapInterval())
        mapDue_ = true;
}

TuBuffer* InBlockTracker::takeMap() {
    if (!mapDue_)
        return nullptr;
    std::uint8_t* map = mapTu_->data();
    const std::uint16_t field = packet::readU16(map + 6);
    packet::writeU16(map + 6, static_cast<std::uint16_t>((field & 0xFC00) | expectedBlock_));
    mapDue_ = false;
    lastMapTime_ = clock_.now();
    return mapTu_.get();
}

std::int64_t InBlockTracker::mapInterval() const {
    return clock_.millisecondsToTicks(10000);
}

} // namespace vx::nazo::vx3::transport
