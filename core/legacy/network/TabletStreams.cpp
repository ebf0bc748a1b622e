/*
 * Opens tablet connections and moves whole atoms over them. A plain TCP stream is connected and
 * given its socket options first, then wrapped in an atom stream if the caller wants atoms.
 * Receiving borrows the stream's time-out setting as its time budget and puts it back at the end,
 * so the stream must not be shared with another thread meanwhile.
 */
#include "core/legacy/network/TabletStreams.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"

#include <chrono>

namespace vx::nazo::tablet {

namespace {

void tabletPrepare(sys::TcpByteStream& stream) {
    stream.setKeepAlive(true);
    stream.setNoDelay(true);
    stream.setLinger(0);
}

} // namespace

std::unique_ptr<sys::TcpByteStream> openTcp(const std::string& host, std::uint16_t port) {
    std::unique_ptr<sys::TcpByteStream> stream = sys::TcpByteStream::create(host, port, true);
    tabletPrepare(*stream);
    return stream;
}

std::unique_ptr<sys::TcpByteStreamAtomStream> openAtoms(const std::string& host,
                                                        std::uint16_t port) {
    return std::make_unique<sys::TcpByteStreamAtomStream>(openTcp(host, port));
}

int receiveAtom(sys::TcpByteStreamAtomStream& stream, void* buffer, std::uint32_t size) {
    // A read waits up to the time-out for some bytes; an atom split across segments may need
    // several reads, all within the one time-out.
    using Clock = std::chrono::steady_clock;
    const std::uint32_t timeout = stream.getTimeout();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    int got = sys::AtomStream::NoAtomYet;
    for (;;) {
        got = stream.read(buffer, size);
        // With a time-out of 0 there is exactly one read, and the deadline plays no part.
        if (got != sys::AtomStream::NoAtomYet || timeout == 0)
            break;
        const sys::TcpConnectionState state = stream.getConnectionState();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (state == sys::Failed || state == sys::Closed || left.count() <= 0)
            break;
        // The next read gets only what remains: with a time-out of 1000 ms and 300 ms used, it may
        // wait 700 ms. The value is above 0 here, because the loop has ended otherwise.
        stream.setTimeout(static_cast<std::uint32_t>(left.count()));
    }
    stream.setTimeout(timeout);
    return got;
}

bool sendAtom(sys::TcpByteStreamAtomStream& stream, const void* data, std::uint32_t size) {
    try {
        // An empty atom is answered with false without touching the stream, and so is a write that
        // reports another count than size.
        return size > 0 && stream.write(data, size) == static_cast<int>(size);
    } catch (const sys::Exception& e) {
        static sys::Logger::Logged log("TabletStreams");
        VX_LOG_AT(log, sys::Logger::Info) << "atom not sent: " << sys::toNarrow(e.message());
        return false;
    }
}

} // namespace vx::nazo::tablet
