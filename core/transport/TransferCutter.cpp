/*
 * Finds packet borders in a byte stream by reading each header's length field. Whole packets go
 * straight to the output, framed by begin and end calls, and an incomplete tail is kept and put in
 * front of the next write.
 */
#include "core/transport/TransferCutter.h"

#include "core/transport/Packet.h"

namespace vx::nazo::vx3::transport {

TransferCutter::TransferCutter(FileOutput& output)
    : Identity("TransferCutter", {}, nullptr), Logged("FileTransport"), output_(output) {}

void TransferCutter::write(const std::uint8_t* data, std::uint32_t length) {
    if (!pending_.empty()) {
        pending_.insert(pending_.end(), data, data + length);
        const std::size_t used = cut(pending_.data(), pending_.size());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
        return;
    }
    // With nothing pending, packets are read in place and only the unused tail is copied.
    const std::size_t used = cut(data, length);
    pending_.assign(data + used, data + length);
}

std::size_t TransferCutter::cut(const std::uint8_t* data, std::size_t length) {
    std::size_t at = 0;
    while (length - at >= packet::HeaderSize) {
        const std::uint8_t* header = data + at;
        const std::uint32_t field = packet::readU16(header + 2);
        // The field leaves out 4 bytes of the packet; adding 7 and masking adds them and rounds up
        // to 4: 22 becomes 28. Even a field of 0 gives 4, so the loop always advances.
        const std::size_t size = (field + 7u) & ~std::size_t{3};
        if (length - at < size)
            break;
        if (field < packet::LengthBase + header[11]) {
            VX_LOG(sys::Logger::Warn) << "a packet with length field " << field << " is skipped";
        } else {
            output_.beginTransmission(size);
            output_.packet(header);
            output_.endTransmission(size);
        }
        at += size;
    }
    return at;
}

} // namespace vx::nazo::vx3::transport
