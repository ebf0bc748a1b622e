#pragma once
// The TCP client stream. Two threads touch it: the user's (reads, writes, polling, options) and
// the event thread (connection state, waitable, delivery to subscribers under the stream's
// subscriber lock). Subscribers must unsubscribe before the stream is released and must not
// release it from a delivery.

#include "core/platform/net/Socket.h"
#include "core/platform/net/TcpByteStream.h"
#include "core/platform/net/TcpWinSocketEventSource.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/Flag.h"

#include <atomic>
#include <memory>

namespace vx::sys {

class TcpByteStreamImpl : public TcpByteStream,
                          public EventTemplate<TcpByteStreamEvent>::Handler,
                          public Socket {
public:
    TcpByteStreamImpl(const std::string& host, std::uint16_t port, bool connectedAtOnce);
    ~TcpByteStreamImpl() override;

    void flush() override {}
    // Auto-lowering: raised by every socket event.
    IWaitable& getWaitable() override { return waitable_; }

    // 0 unless connected or when nothing came in time; the end of the connection makes the
    // stream Closed. Throws InternalError "::recv failed" on
    // a socket error; a lost connection first becomes Closed.
    int read(void* buffer, std::uint32_t size) override;
    // The bytes sent (a part is possible), 0 when none could be sent in time. Any other failure
    // makes the stream Closed and throws SystemErrorCodeException.
    int write(const void* data, std::uint32_t size) override;

    // Asks the socket again while the connection is being made or is up; Failed and Closed stay.
    TcpConnectionState getConnectionState() override;
    int setNoDelay(bool on) override;
    int setKeepAlive(bool on) override;
    int setLinger(std::uint16_t seconds) override;

    void handle(const EventTemplate<TcpByteStreamEvent>::Source* source,
                const TcpByteStreamEvent& event) override;

private:
    TcpConnectionState state() const {
        return static_cast<TcpConnectionState>(state_.load(std::memory_order_relaxed));
    }
    void setConnectionState(TcpConnectionState state) {
        state_.store(state, std::memory_order_relaxed);
    }
    void waitUntilConnected();
    int finishRead(int count, std::uint32_t size);

    AutoFlag waitable_{false};
    os::net::SocketAddressIn peer_;
    std::atomic<std::uint32_t> state_{Connecting};
    // Raised by the first Connect event: the connection was made or could not be.
    Flag connectSettled_{false, true};
    std::atomic<std::uint32_t> connectError_{0};
    std::unique_ptr<TcpWinSocketEventSource> eventSource_;
    std::unique_ptr<EventTemplate<TcpByteStreamEvent>::Listen> subscription_;
};

} // namespace vx::sys
