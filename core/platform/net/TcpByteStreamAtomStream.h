#pragma once
// Whole atoms over a TCP stream: reads, writes, time-out and waitable go to the atom stream,
// the connection state and the socket options to the TCP stream. Its own event source raises
// nothing; subscribe to tcp() for the socket events. Used by one thread at a time.

#include "core/platform/net/ByteStreamAtomStream.h"
#include "core/platform/net/TcpByteStream.h"

#include <memory>

namespace vx::sys {

class TcpByteStreamAtomStream : public TcpByteStream {
public:
    // Null when the TCP stream gives null; throws what its creation throws.
    static std::unique_ptr<TcpByteStreamAtomStream>
    create(const std::string& host, std::uint16_t port, bool connectedAtOnce);
    explicit TcpByteStreamAtomStream(std::unique_ptr<TcpByteStream> tcp);

    void setTimeout(std::uint32_t milliseconds) override { atoms_.setTimeout(milliseconds); }
    void flush() override { atoms_.flush(); }
    IWaitable& getWaitable() override { return atoms_.getWaitable(); }
    // As ByteStreamAtomStream: the atom's length or AtomStream::NoAtomYet.
    int read(void* buffer, std::uint32_t size) override { return atoms_.read(buffer, size); }
    int write(const void* data, std::uint32_t size) override { return atoms_.write(data, size); }

    TcpConnectionState getConnectionState() override { return tcp_->getConnectionState(); }
    int setNoDelay(bool on) override { return tcp_->setNoDelay(on); }
    int setKeepAlive(bool on) override { return tcp_->setKeepAlive(on); }
    int setLinger(std::uint16_t seconds) override { return tcp_->setLinger(seconds); }

    TcpByteStream& tcp() { return *tcp_; }

private:
    // Owned by the atom stream.
    TcpByteStream* tcp_;
    ByteStreamAtomStream atoms_;
};

} // namespace vx::sys
