/*
 * Checks a TU's storage when it is wrapped and disposes of the TU when its handle lets go.
 */
#include "core/transport/network/TuBuffer.h"

#include "core/sys/assert/Assert.h"
#include "core/transport/Packet.h"

namespace vx::nazo::vx3::transport {

TuBuffer::TuBuffer(std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {
    if (!usable())
        VX_ASSERT_FAILED("a TU holds at least a packet header");
}

bool TuBuffer::usable() const {
    return data_ != nullptr && size_ >= packet::HeaderSize;
}

// Without a recycler, the virtual destructor lets a derived TU be deleted through this pointer.
void TuDeleter::operator()(TuBuffer* tu) const {
    if (recycler != nullptr)
        recycler->releaseTu(tu);
    else
        delete tu;
}

} // namespace vx::nazo::vx3::transport
