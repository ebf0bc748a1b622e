/*
 * Runs a receive loop on its own thread and passes each datagram to the owner's callback, with one
 * pair of blocks reused throughout.
 */
#include "core/legacy/tests/network/UdpPeerThread.h"

#include "core/sys/errors/Exceptions.h"

#include <memory>

namespace vx::nazo::test {

UdpPeerThread::UdpPeerThread(std::uint16_t first, int step, const char* owner, Answer answer)
    : opened_(openUdpOnFreePort(first, step, owner)), answer_(std::move(answer)) {
    // Without a time-out the loop could block in a receive and never see stop_, leaving the
    // destructor's join waiting.
    opened_.stream->setTimeout(20);
    thread_ = std::thread([this] { serve(); });
}

UdpPeerThread::~UdpPeerThread() {
    stop_ = true;
    thread_.join();
}

void UdpPeerThread::serve() {
    sys::UDPBlockStream& stream = *opened_.stream;
    sys::Block* in = stream.allocateBlock();
    sys::Block* out = stream.allocateBlock();
    while (!stop_) {
        int length = -1;
        sys::NetAddress* sender = nullptr;
        try {
            stream.receiveFrom(*in, length, sender);
        } catch (const sys::Exception&) {
            // Nothing to answer this time (the time-out, or a failed receive): try again.
            length = -1;
        }
        // Takes ownership of the sender address, so it is freed on every path, including the
        // skipped rounds.
        std::unique_ptr<sys::NetAddress> from(sender);
        if (length < 0 || !from)
            continue;
        answer_(stream, *in, length, *from, *out);
    }
    stream.freeBlock(in);
    stream.freeBlock(out);
}

} // namespace vx::nazo::test
