/*
 * Offers IPv4 sockets with Winsock-style results on top of the Linux socket calls. Most operations
 * make one kernel call and, when it fails, turn errno into a Winsock code, store that as the last
 * error and return a failure value. Connecting, sending, receiving and closing also report to
 * helpers in linux_backend, which connectSocket asks again before it starts a new attempt.
 * Addresses stay in network byte order throughout, apart from the arguments of makeAddress and the
 * plain conversion functions.
 */
#include "os/Socket.h"

#include "os/Error.h"
#include "os/linux/SocketErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx::os {

namespace linux_backend {

// Several errno values share one Winsock code, so the mapping cannot be reversed. EINPROGRESS
// joins EAGAIN because a non-blocking connect under Winsock answers "would block" when it has
// merely started. Anything not listed becomes WsaEInval.
std::uint32_t wsaErrorOf(int error) {
    switch (error) {
    case EAGAIN:
    case EINPROGRESS:
        return net::WsaEWouldBlock;
    case EALREADY:
        return net::WsaEAlready;
    case EINTR:
        return net::WsaEInterrupted;
    case EBADF:
    case ENOTSOCK:
        return net::WsaENotSock;
    case EACCES:
    case EPERM:
        return net::WsaEAccess;
    case EFAULT:
        return net::WsaEFault;
    case EINVAL:
        return net::WsaEInval;
    case EMFILE:
    case ENFILE:
        return net::WsaEMFile;
    case EMSGSIZE:
        return net::WsaEMsgSize;
    case EADDRINUSE:
        return net::WsaEAddrInUse;
    case EADDRNOTAVAIL:
        return net::WsaEAddrNotAvail;
    case ENETDOWN:
        return net::WsaENetDown;
    case ENETUNREACH:
        return net::WsaENetUnreach;
    case ENETRESET:
        return net::WsaENetReset;
    case ECONNABORTED:
        return net::WsaEConnAborted;
    case ECONNRESET:
    case EPIPE:
        return net::WsaEConnReset;
    case ENOBUFS:
    case ENOMEM:
        return net::WsaENoBufs;
    case EISCONN:
        return net::WsaEIsConn;
    case ENOTCONN:
        return net::WsaENotConn;
    case ESHUTDOWN:
        return net::WsaEShutdown;
    case ETIMEDOUT:
        return net::WsaETimedOut;
    case ECONNREFUSED:
        return net::WsaEConnRefused;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return net::WsaEHostUnreach;
    default:
        return net::WsaEInval;
    }
}

// Reads errno, so it must run before another library call can change it. The return value lets
// send and wait functions pass the failure straight on; callers returning bool or a socket ignore
// it.
int failSocketCall() {
    setLastError(wsaErrorOf(errno));
    return net::SocketFailed;
}

} // namespace linux_backend

namespace net {

namespace {

// The narrowing loses nothing for sockets made here, as they start out as non-negative int
// descriptors.
int descriptorOf(Socket socket) {
    return static_cast<int>(socket);
}

bool setIntOption(Socket socket, int level, int name, int value) {
    if (::setsockopt(descriptorOf(socket), level, name, &value, sizeof value) == 0)
        return true;
    linux_backend::failSocketCall();
    return false;
}

// A failed query counts as "not a datagram socket", which leaves the caller with the ordinary
// error mapping.
bool isDatagramSocket(Socket socket) {
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(descriptorOf(socket), SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
           type == SOCK_DGRAM;
}

// A datagram socket reports an ICMP port-unreachable answer as a refused connection here and as
// a reset one on Windows.
int failReceive(Socket socket) {
    // Copied first, because the getsockopt call in isDatagramSocket may overwrite errno.
    const int error = errno;
    if (error == ECONNREFUSED && isDatagramSocket(socket)) {
        setLastError(WsaEConnReset);
        return SocketFailed;
    }
    setLastError(linux_backend::wsaErrorOf(error));
    return SocketFailed;
}

// Shared end of both receive functions; flags are those recvmsg handed back, not the ones passed
// in. A result of 0 is no error: on a stream it means the peer has closed its side, on a datagram
// socket an empty datagram.
int finishReceive(Socket socket, ssize_t received, int flags) {
    linux_backend::noteReceive(socket);
    if (received < 0)
        return failReceive(socket);
    // A datagram longer than the buffer counts as a failure, as on Windows, although its front
    // part is already in the buffer. With 1500 bytes arriving for a buffer of 1000, recvmsg
    // returns 1000 with MSG_TRUNC set, and the caller gets SocketFailed with WsaEMsgSize.
    if ((flags & MSG_TRUNC) != 0) {
        setLastError(WsaEMsgSize);
        return SocketFailed;
    }
    return static_cast<int>(received);
}

Socket openSocket(int type, int protocol) {
    // The close-on-exec flag is set in the same call, so a program started by another thread at
    // that moment cannot inherit the socket.
    const int descriptor = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    if (descriptor < 0) {
        linux_backend::failSocketCall();
        return InvalidSocket;
    }
    return static_cast<Socket>(descriptor);
}

} // namespace

std::uint16_t hostToNetwork16(std::uint16_t value) {
    return htons(value);
}
std::uint32_t hostToNetwork32(std::uint32_t value) {
    return htonl(value);
}
std::uint16_t networkToHost16(std::uint16_t value) {
    return ntohs(value);
}
std::uint32_t networkToHost32(std::uint32_t value) {
    return ntohl(value);
}

// Takes host order and stores network order: 0x7F000001 with port 80 becomes the bytes 7F 00 00 01
// and 00 50.
SocketAddressIn makeAddress(std::uint32_t hostOrderAddress, std::uint16_t hostOrderPort) {
    SocketAddressIn address;
    address.family = AddressFamilyInet;
    address.port = htons(hostOrderPort);
    address.address = htonl(hostOrderAddress);
    return address;
}

// Addresses are cast to sockaddr and copied from sockaddr_in as raw bytes, so size and family
// value must agree. The field order has to match as well, which these two checks do not cover.
static_assert(sizeof(SocketAddressIn) == sizeof(sockaddr_in));
static_assert(AF_INET == AddressFamilyInet);

// Linux needs no per-process socket setup, so this reports success at once.
std::uint32_t startup() {
    return 0;
}

Socket openDatagramSocket() {
    return openSocket(SOCK_DGRAM, 0);
}

Socket openStreamSocket() {
    return openSocket(SOCK_STREAM, IPPROTO_TCP);
}

bool closeSocket(Socket socket) {
    // Forgetting comes before closing: once closed, the number can go to a new socket in another
    // thread, and a late call would hit that one.
    linux_backend::forgetSocket(socket);
    if (::close(descriptorOf(socket)) == 0)
        return true;
    linux_backend::failSocketCall();
    return false;
}

bool setReceiveBufferSize(Socket socket, int bytes) {
    return setIntOption(socket, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool setSendBufferSize(Socket socket, int bytes) {
    return setIntOption(socket, SOL_SOCKET, SO_SNDBUF, bytes);
}

// IP_PMTUDISC_DO sets the don't-fragment bit, and a datagram above the known path MTU then fails
// with EMSGSIZE, seen by the caller as WsaEMsgSize.
bool setDontFragment(Socket socket, bool on) {
    return setIntOption(socket, IPPROTO_IP, IP_MTU_DISCOVER,
                        on ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT);
}

bool setBroadcast(Socket socket, bool on) {
    return setIntOption(socket, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

bool setNoDelay(Socket socket, bool on) {
    return setIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool setKeepAlive(Socket socket, bool on) {
    return setIntOption(socket, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0);
}

// SO_LINGER takes a structure, so setIntOption does not fit. Switched on with 0 seconds, closing a
// TCP connection resets it and drops unsent data.
bool setLinger(Socket socket, bool on, std::uint16_t seconds) {
    const linger value{on ? 1 : 0, seconds};
    if (::setsockopt(descriptorOf(socket), SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0)
        return true;
    linux_backend::failSocketCall();
    return false;
}

bool setNonBlocking(Socket socket, bool on) {
    // The current flags are read first so that only O_NONBLOCK changes and other status flags
    // survive.
    const int flags = ::fcntl(descriptorOf(socket), F_GETFL);
    if (flags < 0 ||
        ::fcntl(descriptorOf(socket), F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) < 0) {
        linux_backend::failSocketCall();
        return false;
    }
    return true;
}

bool bindSocket(Socket socket, const SocketAddressIn& address) {
    if (::bind(descriptorOf(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
        0)
        return true;
    linux_backend::failSocketCall();
    return false;
}

bool connectSocket(Socket socket, const SocketAddressIn& address) {
    // A connection made meanwhile answers "is connected", as on Windows; Linux would report one
    // success first.
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    // Only the success of the call matters; the peer address itself is not used.
    if (::getpeername(descriptorOf(socket), reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
        setLastError(WsaEIsConn);
        return false;
    }
    // A connection that was made and is gone is not made again: Linux would start a new one.
    if (linux_backend::connectionWasMade(socket)) {
        setLastError(WsaEConnReset);
        return false;
    }
    // A non-zero code ends the call before the kernel is asked to connect.
    if (const std::uint32_t failed = linux_backend::failedConnectError(socket); failed != 0) {
        setLastError(failed);
        return false;
    }
    if (::connect(descriptorOf(socket), reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) == 0) {
        // An event binding reports the connect event also for a connection made at once.
        linux_backend::noteConnectStarted(socket);
        return true;
    }
    // Saved before the note calls, which might change errno. A started attempt still returns
    // false, with WsaEWouldBlock as the last error. EALREADY and EINTR are not noted as failures
    // because the attempt goes on in the kernel.
    const int error = errno;
    if (error == EINPROGRESS)
        linux_backend::noteConnectStarted(socket);
    else if (error != EALREADY && error != EINTR)
        linux_backend::noteConnectFailed(socket, linux_backend::wsaErrorOf(error));
    setLastError(linux_backend::wsaErrorOf(error));
    return false;
}

bool listenSocket(Socket socket, int backlog) {
    if (::listen(descriptorOf(socket), backlog) == 0)
        return true;
    linux_backend::failSocketCall();
    return false;
}

// The peer's address is not asked for. On Linux the accepted socket does not inherit the
// listener's non-blocking mode, so a caller who wants it must set it on the new socket.
Socket acceptConnection(Socket socket) {
    const int accepted = ::accept4(descriptorOf(socket), nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
        linux_backend::failSocketCall();
        return InvalidSocket;
    }
    return static_cast<Socket>(accepted);
}

// After binding to port 0 this yields the port the kernel picked, still in network order. The
// output is left alone on failure.
bool localAddress(Socket socket, SocketAddressIn& address) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(descriptorOf(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        linux_backend::failSocketCall();
        return false;
    }
    std::memcpy(static_cast<void*>(&address), &local, sizeof address);
    return true;
}

int sendBytes(Socket socket, const void* data, std::size_t size) {
    // Without MSG_NOSIGNAL, writing to a closed stream would raise SIGPIPE, which ends the process
    // by default; now it fails with EPIPE and maps to WsaEConnReset. A non-blocking stream may
    // accept fewer bytes than given, and the caller has to send the rest.
    const ssize_t sent = ::send(descriptorOf(socket), data, size, MSG_NOSIGNAL);
    if (sent >= 0)
        return static_cast<int>(sent);
    if (errno == EAGAIN)
        linux_backend::noteSendWouldBlock(socket);
    return linux_backend::failSocketCall();
}

int sendBytesTo(Socket socket, const void* data, std::size_t size, const SocketAddressIn& to) {
    const ssize_t sent = ::sendto(descriptorOf(socket), data, size, MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent >= 0)
        return static_cast<int>(sent);
    if (errno == EAGAIN)
        linux_backend::noteSendWouldBlock(socket);
    return linux_backend::failSocketCall();
}

// Sends in batches of up to 64 and returns how many datagrams went out, so 150 take calls of 64,
// 64 and 22. No destination is filled in, so the socket must be connected. A count of 0 returns 0
// without a kernel call.
int sendDatagrams(Socket socket, const OutgoingDatagram* datagrams, std::size_t count) {
    constexpr std::size_t MaxPerCall = 64;
    std::size_t sent = 0;
    while (sent < count) {
        mmsghdr messages[MaxPerCall]{};
        iovec parts[MaxPerCall];
        const std::size_t batch = std::min(count - sent, MaxPerCall);
        for (std::size_t i = 0; i < batch; ++i) {
            // The iovec field is not const because receiving shares the type; sending only reads
            // the data.
            parts[i] = iovec{const_cast<void*>(datagrams[sent + i].data), datagrams[sent + i].size};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int done = ::sendmmsg(descriptorOf(socket), messages,
                                    static_cast<unsigned int>(batch), MSG_NOSIGNAL);
        if (done < 0) {
            // Once something was sent, the count is returned in place of the error, as the caller
            // must know where to resume. If the second batch of 150 fails outright, the result is
            // 64.
            if (sent > 0)
                break;
            if (errno == EAGAIN)
                linux_backend::noteSendWouldBlock(socket);
            return linux_backend::failSocketCall();
        }
        sent += static_cast<std::size_t>(done);
        if (static_cast<std::size_t>(done) < batch)
            break;
    }
    return static_cast<int>(sent);
}

int receiveBytes(Socket socket, void* buffer, std::size_t size) {
    msghdr message{};
    iovec part{buffer, size};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // recvmsg is used over recv because it hands back the message flags, which finishReceive needs
    // to notice a cut datagram.
    const ssize_t received = ::recvmsg(descriptorOf(socket), &message, 0);
    return finishReceive(socket, received, message.msg_flags);
}

int receiveBytesFrom(Socket socket, void* buffer, std::size_t size, SocketAddressIn& from) {
    msghdr message{};
    iovec part{buffer, size};
    sockaddr_in sender{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t received = ::recvmsg(descriptorOf(socket), &message, 0);
    // The sender is also filled in for a datagram that was cut, even though the result is then
    // SocketFailed.
    if (received >= 0)
        std::memcpy(static_cast<void*>(&from), &sender, sizeof from);
    return finishReceive(socket, received, message.msg_flags);
}

// Returns 1 when ready, 0 on timeout and SocketFailed on error. No time given means waiting
// without limit, and 0 only looks at the current state. Poll also wakes for errors and hang-ups,
// so 1 means the next call will not wait, not that it will succeed.
int waitSocket(Socket socket, bool forWriting, std::optional<std::uint32_t> milliseconds) {
    pollfd descriptor{descriptorOf(socket), static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    for (;;) {
        // Long waits are cut to what poll takes; a wait that ends early only polls again.
        const int timeout =
            milliseconds ? static_cast<int>(std::min<std::uint32_t>(*milliseconds, 0x7FFFFFFF))
                         : -1;
        const int ready = ::poll(&descriptor, 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return linux_backend::failSocketCall();
        return ready > 0 ? 1 : 0;
    }
}

std::uint32_t inetAddress(const std::string& text) {
    return ::inet_addr(text.c_str());
}

bool hostAddressByName(const std::string& name, std::uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type; the
    // address found serves streams as well.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (result != 0 || found == nullptr) {
        setLastError(result == EAI_NONAME || result == EAI_NODATA ? WsaHostNotFound : WsaNoData);
        return false;
    }
    // The first address is taken, in network order, and must be copied out before the list is
    // freed.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

// Returns the error code directly and leaves the last error alone, unlike hostAddressByName. The
// host text changes only on success, and NI_NOFQDN shortens local hosts to their name without the
// domain.
std::uint32_t nameInfo(const void* address, std::size_t length, bool numericHost,
                       std::string& host) {
    char buffer[1025];
    const int result =
        ::getnameinfo(static_cast<const sockaddr*>(address), static_cast<socklen_t>(length), buffer,
                      sizeof buffer, nullptr, 0, NI_NOFQDN | (numericHost ? NI_NUMERICHOST : 0));
    if (result != 0)
        return result == EAI_NONAME ? WsaHostNotFound : WsaNoData;
    host = buffer;
    return 0;
}

// Expects network order, as inetAddress and hostAddressByName deliver it.
std::string addressText(std::uint32_t address) {
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

std::string computerName() {
    char name[1000] = {};
    // A name that is cut may come back without a terminator; the zeroed buffer and the byte held
    // back guarantee one. Failure gives an empty string and sets no last error.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace net
} // namespace vx::os
