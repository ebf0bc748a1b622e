/*
 * Puts IPv4 Winsock behind the portable socket interface: opening, options, connecting, transfer,
 * readiness and name lookup. startup has to succeed before sockets are opened or names are looked
 * up. The helpers at the top turn a Winsock failure into false or SocketFailed and copy its code
 * to the layer's last error; startup and nameInfo return their code instead. Addresses and ports
 * inside SocketAddressIn are in network byte order, while makeAddress takes them in host order.
 */
#include "os/Socket.h"

#include "os/Error.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace vx::os::net {

namespace {

SOCKET nativeOf(Socket socket) {
    return static_cast<SOCKET>(socket);
}

// length is the size of the value in bytes, and it has to match the type the option expects: an
// int, a DWORD, a BOOL or a linger structure.
bool setOption(Socket socket, int level, int name, const void* value, int length) {
    if (::setsockopt(nativeOf(socket), level, name, static_cast<const char*>(value), length) == 0)
        return true;
    setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
    return false;
}

bool setIntOption(Socket socket, int level, int name, int value) {
    return setOption(socket, level, name, &value, sizeof value);
}

// Takes the error at once, before another call can replace it. Other counts, 0 included, pass
// through unchanged.
int socketResult(int count) {
    if (count == SOCKET_ERROR) {
        setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
        return SocketFailed;
    }
    return count;
}

// Winsock lengths are int. A size of 3221225472 would turn negative in a plain cast; here it
// becomes 0x7FFFFFFF, so callers have to go by the count returned.
int clampedSize(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, 0x7FFFFFFF));
}

} // namespace

// SocketAddressIn is cast to sockaddr and copied byte by byte below, which needs equal sizes. The
// order of the fields is not checked here.
static_assert(sizeof(SocketAddressIn) == sizeof(sockaddr_in));
static_assert(AF_INET == AddressFamilyInet);

std::uint16_t hostToNetwork16(std::uint16_t value) {
    return ::htons(value);
}
std::uint32_t hostToNetwork32(std::uint32_t value) {
    return ::htonl(value);
}
std::uint16_t networkToHost16(std::uint16_t value) {
    return ::ntohs(value);
}
std::uint32_t networkToHost32(std::uint32_t value) {
    return ::ntohl(value);
}

// For example, 0x7F000001 and port 8080 are stored as the bytes 7F 00 00 01 and 1F 90.
SocketAddressIn makeAddress(std::uint32_t hostOrderAddress, std::uint16_t hostOrderPort) {
    SocketAddressIn address;
    address.family = AddressFamilyInet;
    address.port = ::htons(hostOrderPort);
    address.address = ::htonl(hostOrderAddress);
    return address;
}

// WSAStartup returns its error directly, because WSAGetLastError cannot be relied on before it has
// succeeded. 0 means success.
std::uint32_t startup() {
    WSADATA data{};
    return static_cast<std::uint32_t>(::WSAStartup(MAKEWORD(2, 2), &data));
}

Socket openDatagramSocket() {
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket == INVALID_SOCKET)
        setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
    return socket == INVALID_SOCKET ? InvalidSocket : static_cast<Socket>(socket);
}

Socket openStreamSocket() {
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET)
        setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
    return socket == INVALID_SOCKET ? InvalidSocket : static_cast<Socket>(socket);
}

bool closeSocket(Socket socket) {
    return socketResult(::closesocket(nativeOf(socket))) == 0;
}

bool setReceiveBufferSize(Socket socket, int bytes) {
    return setIntOption(socket, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool setSendBufferSize(Socket socket, int bytes) {
    return setIntOption(socket, SOL_SOCKET, SO_SNDBUF, bytes);
}

// With the option on, a datagram too large for the path is not split up on its way.
bool setDontFragment(Socket socket, bool on) {
    const DWORD value = on ? 1 : 0;
    return setOption(socket, IPPROTO_IP, IP_DONTFRAGMENT, &value, sizeof value);
}

bool setBroadcast(Socket socket, bool on) {
    const BOOL value = on ? TRUE : FALSE;
    return setOption(socket, SOL_SOCKET, SO_BROADCAST, &value, sizeof value);
}

// Turning this on disables the Nagle algorithm, so small writes go out without waiting to be
// combined.
bool setNoDelay(Socket socket, bool on) {
    const BOOL value = on ? TRUE : FALSE;
    return setOption(socket, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

bool setKeepAlive(Socket socket, bool on) {
    const BOOL value = on ? TRUE : FALSE;
    return setOption(socket, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
}

// On with 0 seconds makes closing abort the connection and drop unsent data. When off, the seconds
// have no effect.
bool setLinger(Socket socket, bool on, std::uint16_t seconds) {
    linger value{};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return setOption(socket, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

// In non-blocking mode a call that would have to wait fails with WSAEWOULDBLOCK. Switching back to
// blocking fails while an event is still bound to the socket.
bool setNonBlocking(Socket socket, bool on) {
    u_long value = on ? 1 : 0;
    return socketResult(::ioctlsocket(nativeOf(socket), FIONBIO, &value)) == 0;
}

bool bindSocket(Socket socket, const SocketAddressIn& address) {
    return socketResult(::bind(nativeOf(socket), reinterpret_cast<const sockaddr*>(&address),
                               sizeof address)) == 0;
}

// A non-blocking stream socket returns false with WSAEWOULDBLOCK while the connection is being
// made; waitSocket for writing tells when it is ready. On a datagram socket this only fixes the
// peer, which sendBytes and sendDatagrams need, as they pass no address.
bool connectSocket(Socket socket, const SocketAddressIn& address) {
    return socketResult(::connect(nativeOf(socket), reinterpret_cast<const sockaddr*>(&address),
                                  sizeof address)) == 0;
}

bool listenSocket(Socket socket, int backlog) {
    return socketResult(::listen(nativeOf(socket), backlog)) == 0;
}

// The new socket takes over properties of the listening one, including an event bound to it.
Socket acceptConnection(Socket socket) {
    const SOCKET accepted = ::accept(nativeOf(socket), nullptr, nullptr);
    if (accepted == INVALID_SOCKET) {
        setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
        return InvalidSocket;
    }
    return static_cast<Socket>(accepted);
}

// After binding to port 0 this tells which port the system chose. address is written only on
// success.
bool localAddress(Socket socket, SocketAddressIn& address) {
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(nativeOf(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
        return false;
    }
    std::memcpy(static_cast<void*>(&address), &local, sizeof address);
    return true;
}

// A non-blocking stream socket may take fewer bytes than offered; the result says how many.
int sendBytes(Socket socket, const void* data, std::size_t size) {
    return socketResult(
        ::send(nativeOf(socket), static_cast<const char*>(data), clampedSize(size), 0));
}

int sendBytesTo(Socket socket, const void* data, std::size_t size, const SocketAddressIn& to) {
    return socketResult(::sendto(nativeOf(socket), static_cast<const char*>(data),
                                 clampedSize(size), 0, reinterpret_cast<const sockaddr*>(&to),
                                 sizeof to));
}

// Windows has no batch send for datagrams short of registered I/O: one call each.
int sendDatagrams(Socket socket, const OutgoingDatagram* datagrams, std::size_t count) {
    // Stops at the first failure and returns how many went out before it: if the third of five
    // fails, the result is 2 and the caller can go on from index 2. SocketFailed is returned only
    // when the very first one fails.
    std::size_t sent = 0;
    for (; sent < count; ++sent) {
        if (sendBytes(socket, datagrams[sent].data, datagrams[sent].size) == SocketFailed)
            return sent > 0 ? static_cast<int>(sent) : SocketFailed;
    }
    return static_cast<int>(sent);
}

// On a stream, 0 means that the peer has closed its side; on a datagram socket it can be an empty
// datagram. A datagram larger than the buffer fails with WSAEMSGSIZE.
int receiveBytes(Socket socket, void* buffer, std::size_t size) {
    return socketResult(::recv(nativeOf(socket), static_cast<char*>(buffer), clampedSize(size), 0));
}

int receiveBytesFrom(Socket socket, void* buffer, std::size_t size, SocketAddressIn& from) {
    sockaddr_in sender{};
    int length = sizeof sender;
    const int count = ::recvfrom(nativeOf(socket), static_cast<char*>(buffer), clampedSize(size), 0,
                                 reinterpret_cast<sockaddr*>(&sender), &length);
    // from is left untouched on failure, since sender then holds no address.
    if (count != SOCKET_ERROR)
        std::memcpy(static_cast<void*>(&from), &sender, sizeof from);
    return socketResult(count);
}

// Returns 1 when ready, 0 when the time ran out and SocketFailed on an error. Without a time it
// waits indefinitely, and 0 milliseconds only polls.
int waitSocket(Socket socket, bool forWriting, std::optional<std::uint32_t> milliseconds) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(nativeOf(socket), &set);
    timeval time{};
    if (milliseconds) {
        // 1500 milliseconds become 1 second and 500000 microseconds.
        time.tv_sec = static_cast<long>(*milliseconds / 1000);
        time.tv_usec = static_cast<long>((*milliseconds % 1000) * 1000);
    }
    // Windows ignores the first argument, which other systems use for the highest descriptor.
    const int ready = ::select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr,
                               milliseconds ? &time : nullptr);
    if (ready == SOCKET_ERROR)
        return socketResult(ready);
    return ready > 0 ? 1 : 0;
}

// Binding an event also makes the socket non-blocking and replaces an earlier binding, including
// one from openReadReadiness.
bool eventSelect(Socket socket, Handle event, std::uint32_t mask) {
    return socketResult(::WSAEventSelect(nativeOf(socket), static_cast<WSAEVENT>(event),
                                         static_cast<long>(mask))) == 0;
}

Handle openReadReadiness(Socket socket) {
    const WSAEVENT event = ::WSACreateEvent();
    if (event == WSA_INVALID_EVENT) {
        setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
        return nullptr;
    }
    // FD_CLOSE is included so that a waiter also wakes when the peer closes. On failure
    // socketResult has saved the error before the event is closed.
    if (socketResult(::WSAEventSelect(nativeOf(socket), event, FD_READ | FD_CLOSE)) != 0) {
        ::WSACloseEvent(event);
        return nullptr;
    }
    return static_cast<Handle>(event);
}

// The event stays signaled until it is reset. Reset it before reading: a receive that leaves data
// behind signals again, and a later reset would lose that signal.
bool resetReadReadiness(Handle readiness) {
    if (::WSAResetEvent(static_cast<WSAEVENT>(readiness)))
        return true;
    setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
    return false;
}

bool closeReadReadiness(Socket socket, Handle readiness) {
    // Unbound first, so that the socket never signals a closed event.
    const bool unbound = socketResult(::WSAEventSelect(nativeOf(socket), nullptr, 0)) == 0;
    // The event is closed even if unbinding failed. Success needs both, and if both fail the error
    // of the closing is the one kept.
    if (!::WSACloseEvent(static_cast<WSAEVENT>(readiness))) {
        setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
        return false;
    }
    return unbound;
}

bool enumNetworkEvents(Socket socket, Handle event, NetworkEvents& events) {
    WSANETWORKEVENTS native{};
    // Reading the record also clears it and resets the event, so each occurrence is reported once.
    if (socketResult(
            ::WSAEnumNetworkEvents(nativeOf(socket), static_cast<WSAEVENT>(event), &native)) != 0)
        return false;
    events.occurred = static_cast<std::uint32_t>(native.lNetworkEvents);
    // Winsock defines ten event bits. An entry has meaning only if its bit is set in occurred.
    for (int bit = 0; bit < 10; ++bit)
        events.errors[bit] = static_cast<std::uint32_t>(native.iErrorCode[bit]);
    return true;
}

// The result is in network byte order. Text that is no address gives 0xFFFFFFFF, the same value as
// 255.255.255.255.
std::uint32_t inetAddress(const std::string& text) {
    return ::inet_addr(text.c_str());
}

bool hostAddressByName(const std::string& name, std::uint32_t& address) {
    addrinfo hints{};
    // Restricts the lookup to IPv4, which makes the cast to sockaddr_in below valid. One socket
    // type keeps an address from being listed once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
        return false;
    }
    // Only the first address found is used, still in network byte order. It is copied out before
    // the list is freed.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

std::uint32_t nameInfo(const void* address, std::size_t length, bool numericHost,
                       std::string& host) {
    char buffer[1025];
    // NI_NUMERICHOST gives the address as text without a name lookup; NI_NOFQDN shortens local
    // names to the host part. host is changed only on success.
    const int failed =
        ::getnameinfo(static_cast<const sockaddr*>(address), static_cast<socklen_t>(length), buffer,
                      sizeof buffer, nullptr, 0, NI_NOFQDN | (numericHost ? NI_NUMERICHOST : 0));
    if (failed != 0)
        return static_cast<std::uint32_t>(::WSAGetLastError());
    host = buffer;
    return 0;
}

std::string addressText(std::uint32_t address) {
    in_addr value{};
    value.s_addr = address;
    // inet_ntoa returns a buffer that its next call on this thread overwrites; building the string
    // copies it in time.
    return ::inet_ntoa(value);
}

std::string computerName() {
    char name[1000] = {};
    // Holds the capacity going in and the length without the terminating null coming out.
    DWORD size = sizeof name;
    if (!::GetComputerNameA(name, &size))
        return {};
    return std::string(name, size);
}

} // namespace vx::os::net
