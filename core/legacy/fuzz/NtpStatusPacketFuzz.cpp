// Status packets of the network output stream as a device (or anyone on the network) may send
// them: the input is a run of packets, each a length byte and that many bytes; the first is the
// handshake.
#include "core/legacy/network/NtpBackChannel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vx::nazo::NtpBackChannel channel;
    bool first = true;
    std::uint8_t out[256];
    while (size > 0) {
        const std::size_t length = data[0] < size - 1 ? data[0] : size - 1;
        const std::uint8_t* packet = data + 1;
        if (first)
            channel.reset(packet, length);
        else
            channel.take(packet, length);
        first = false;
        if (channel.stored() > vx::nazo::NtpBackChannel::StoreSize)
            __builtin_trap();
        channel.read(out, length % sizeof out);
        data += 1 + length;
        size -= 1 + length;
    }
    return 0;
}
