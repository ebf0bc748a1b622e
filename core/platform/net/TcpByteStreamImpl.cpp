/*
 * Runs a TCP client connection on a non-blocking socket. The constructor resolves the peer,
 * subscribes to the socket's events and starts the connection; the event thread then records the
 * outcome in an atomic state. Reads and writes try the socket first, wait at most once if it would
 * block, and try once more. Polling the state also asks the socket itself, so it does not depend
 * on the events alone.
 */
#include "core/platform/net/TcpByteStreamImpl.h"

#include "core/platform/net/Networking.h"
#include "core/platform/net/StreamErrorCodes.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"

#include <atomic>

namespace vx::sys {

namespace {

// How long a stream wanted connected at once may take to connect.
constexpr std::uint32_t ConnectLimitMicroseconds = 5000000;
// Accept is not asked for, since this socket only connects outwards.
constexpr std::uint32_t StreamEvents =
    os::net::FdRead | os::net::FdWrite | os::net::FdConnect | os::net::FdClose;

// Tells apart how the two directions treat NoTimeLimit: write passes true and gets no value, read
// passes false and hands 0xFFFFFFFF on as a plain number.
std::optional<std::uint32_t> selectTimeOf(std::uint32_t timeout, bool unlimitedForever) {
    if (unlimitedForever && timeout == Stream::NoTimeLimit)
        return std::nullopt;
    return timeout;
}

// Sorts the errors of a failed read: those listed end the connection, others leave the state as it
// is.
bool connectionLost(std::uint32_t error) {
    switch (error) {
    case os::net::WsaENetDown:
    case os::net::WsaENetReset:
    case os::net::WsaEConnAborted:
    case os::net::WsaEConnReset:
    case os::net::WsaENotConn:
    case os::net::WsaEShutdown:
    case os::net::WsaEHostUnreach:
        return true;
    default:
        return false;
    }
}

// Spares later streams the network lock. Two threads may both get past the check, but
// startNetworking() lets only one do the work. If it throws, done stays false and the next stream
// tries again.
void ensureNetworking() {
    static std::atomic<bool> done{false};
    if (done.load())
        return;
    startNetworking();
    done.store(true);
}

} // namespace

std::unique_ptr<TcpByteStream> TcpByteStream::create(const std::string& host, std::uint16_t port,
                                                     bool connectedAtOnce) {
    ensureNetworking();
    return std::make_unique<TcpByteStreamImpl>(host, port, connectedAtOnce);
}

TcpByteStreamImpl::TcpByteStreamImpl(const std::string& host, std::uint16_t port,
                                     bool connectedAtOnce)
    : Logger::Logged("TcpByteStream", host) {
    const os::net::Socket created = os::net::openStreamSocket();
    if (created == os::net::InvalidSocket)
        throw SocketError(streamerrors::SetupFailed);
    // From here the Socket base owns the handle and closes it if a later step throws.
    reset(created);
    peer_.family = os::net::AddressFamilyInet;
    peer_.port = os::net::hostToNetwork16(port);
    peer_.address = os::net::inetAddress(host);
    // Text that is no numeric address is looked up as a host name. The peer is kept as a member
    // because getConnectionState() needs it again.
    if (peer_.address == os::net::InaddrNone && !os::net::hostAddressByName(host, peer_.address))
        throw SocketError(streamerrors::SetupFailed);
    if (!connectedAtOnce && !os::net::setNonBlocking(socket(), true))
        throw InternalError("Failed to set non-blocking on TCP socket", os::lastSocketError());
    // Listening begins before the connection is started, so that its Connect event finds this
    // handler.
    eventSource_ = std::make_unique<TcpWinSocketEventSource>(handleAddress(), StreamEvents);
    subscription_ =
        std::make_unique<EventTemplate<TcpByteStreamEvent>::Listen>(this, eventSource_.get());
    // Would-block is no failure: the connection is under way and its result comes as a Connect
    // event.
    if (!os::net::connectSocket(socket(), peer_) &&
        os::lastSocketError() != os::net::WsaEWouldBlock)
        throw SystemError(streamerrors::SetupFailed, os::lastSocketError());
    if (connectedAtOnce) {
        // read() and write() count on a non-blocking socket: they expect a would-block error where
        // a blocking one would hang.
        if (!os::net::setNonBlocking(socket(), true))
            throw InternalError("Failed to set non-blocking on TCP socket", os::lastSocketError());
        waitUntilConnected();
    }
}

TcpByteStreamImpl::~TcpByteStreamImpl() {
    // The order matters: the subscription goes before the source it listens to, and the source,
    // whose thread reads the handle at each dispatch, before the socket is closed.
    subscription_.reset();
    eventSource_.reset();
    reset();
}

// A stream wanted connected at once is Connected only once the connection is really made: a
// refused or unreachable peer is a failed construction, never a connected stream.
void TcpByteStreamImpl::waitUntilConnected() {
    // No Connect event came within the limit. The exception leaves the constructor, so the caller
    // gets no stream.
    if (!connectSettled_.wait(ConnectLimitMicroseconds)) {
        setConnectionState(Failed);
        throw SystemError(streamerrors::SetupFailed, os::net::WsaETimedOut);
    }
    // handle() stores the error before it raises the flag, so the value read here is that of the
    // finished attempt.
    if (const std::uint32_t error = connectError_.load(); error != 0) {
        setConnectionState(Failed);
        throw SystemError(streamerrors::SetupFailed, error);
    }
    setConnectionState(Connected);
}

void TcpByteStreamImpl::handle(const EventTemplate<TcpByteStreamEvent>::Source*,
                               const TcpByteStreamEvent& event) {
    // Runs on the event thread. Only Connect and Close change the state; Read and Write just wake
    // the waiting thread and go on to the subscribers.
    if (event.kind == TcpByteStreamEvent::Connect) {
        connectError_.store(event.error);
        setConnectionState(event.error == 0 ? Connected : Failed);
        if (event.error != 0)
            VX_LOG(Logger::Info) << "connection not made, socket error " << event.error;
        connectSettled_.raise();
    } else if (event.kind == TcpByteStreamEvent::Close) {
        setConnectionState(Closed);
    }
    // Comes after the state change, so that a woken reader or a notified subscriber finds the new
    // state.
    waitable_.raise();
    notify(event);
}

// A stream socket reads nothing only at the end of the connection: the peer has closed it, which
// the close event tells too, where the platform reports it.
int TcpByteStreamImpl::finishRead(int count, std::uint32_t size) {
    // A read of 0 bytes also returns 0 and says nothing about the connection, hence the check of
    // size.
    if (count == 0 && size > 0)
        setConnectionState(Closed);
    return count;
}

int TcpByteStreamImpl::read(void* buffer, std::uint32_t size) {
    if (state() != Connected)
        return 0;
    int count = os::net::receiveBytes(socket(), buffer, size);
    if (count >= 0)
        return finishRead(count, size);
    std::uint32_t error = os::lastSocketError();
    // With a time-out of 0 the would-block error goes straight to the answer 0 below.
    if (getTimeout() != 0 && error == os::net::WsaEWouldBlock) {
        if (os::net::waitSocket(socket(), false, selectTimeOf(getTimeout(), false)) < 0)
            error = os::lastSocketError();
        // This second try decides, whatever ended the wait: if still nothing has come, it fails
        // with would-block again and the answer is 0.
        count = os::net::receiveBytes(socket(), buffer, size);
        if (count >= 0)
            return finishRead(count, size);
        error = os::lastSocketError();
    }
    if (error == os::net::WsaEWouldBlock || error == os::net::WsaETimedOut)
        return 0;
    // The state changes before the throw, so a caller that catches the exception already sees
    // Closed.
    if (connectionLost(error))
        setConnectionState(Closed);
    throw InternalError("::recv failed", error);
}

int TcpByteStreamImpl::write(const void* data, std::uint32_t size) {
    int count = os::net::sendBytes(socket(), data, size);
    if (count >= 0)
        return count;
    std::uint32_t error = os::lastSocketError();
    if (getTimeout() != 0 && error == os::net::WsaEWouldBlock) {
        // The result of the wait is not needed, as the second send shows whether there is room.
        os::net::waitSocket(socket(), true, selectTimeOf(getTimeout(), true));
        count = os::net::sendBytes(socket(), data, size);
        if (count >= 0)
            return count;
        error = os::lastSocketError();
    }
    if (error == os::net::WsaEWouldBlock || error == os::net::WsaETimedOut)
        return 0;
    setConnectionState(Closed);
    throw SystemErrorCodeException(error);
}

TcpConnectionState TcpByteStreamImpl::getConnectionState() {
    const TcpConnectionState current = state();
    // Both states are final. Returning here also keeps the connect below from starting a new
    // attempt on a finished socket.
    if (current == Failed || current == Closed)
        return current;
    // Calling connect again on the same socket serves as a query: it is expected to fail, and the
    // error tells how the connection stands. Outright success is no such answer and throws.
    if (os::net::connectSocket(socket(), peer_))
        throw SocketError(streamerrors::SetupFailed);
    switch (os::lastSocketError()) {
    case os::net::WsaEInval:
    case os::net::WsaEWouldBlock:
    case os::net::WsaEAlready:
        // The attempt is still under way or the socket gives no news, so the known state stands.
        return current;
    case os::net::WsaENetUnreach:
    case os::net::WsaETimedOut:
    case os::net::WsaEConnRefused:
    case os::net::WsaEHostUnreach:
    // A connection reset or aborted under the poll is lost too, not a failure of the poll.
    case os::net::WsaEConnReset:
    case os::net::WsaEConnAborted:
    case os::net::WsaENotConn:
        // The same error means two things: a stream that was Connected has lost its connection,
        // while one still Connecting never got it.
        setConnectionState(current == Connected ? Closed : Failed);
        return state();
    case os::net::WsaEIsConn:
        // The poll can get here before the event thread has handled the Connect event.
        setConnectionState(Connected);
        return Connected;
    default:
        throw SocketError(streamerrors::SetupFailed);
    }
}

int TcpByteStreamImpl::setNoDelay(bool on) {
    if (!os::net::setNoDelay(socket(), on))
        throw InternalError("Failed to set TCP_NODELAY", os::lastSocketError());
    return 0;
}

int TcpByteStreamImpl::setKeepAlive(bool on) {
    if (!os::net::setKeepAlive(socket(), on))
        throw InternalError("Failed to set SO_KEEPALIVE", os::lastSocketError());
    return 0;
}

int TcpByteStreamImpl::setLinger(std::uint16_t seconds) {
    // 0 seconds switches lingering off; switched on with a time of 0, it would make the close
    // discard unsent data and reset the connection.
    if (!os::net::setLinger(socket(), seconds != 0, seconds))
        throw InternalError("Failed to set SO_LINGER", os::lastSocketError());
    return 0;
}

} // namespace vx::sys
