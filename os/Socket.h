#pragma once
// IPv4 sockets in Windows Sockets terms on every backend: failures answer SocketFailed (or
// InvalidSocket) and leave a WSA error number in lastSocketError() (os/Error.h); readiness
// reaches waits through an event bound to the socket (eventSelect), which can be waited on
// together with flags (os/Wait.h).

#include "os/Handle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vx::os::net {

using Socket = std::uintptr_t;
constexpr Socket InvalidSocket = ~Socket(0);
// The result of a send or receive that failed.
constexpr int SocketFailed = -1;

// The WSA error numbers callers tell apart.
enum SocketError : std::uint32_t {
    WsaEInterrupted = 10004,
    WsaEBadF = 10009,
    WsaEAccess = 10013,
    WsaEFault = 10014,
    WsaEInval = 10022,
    WsaEMFile = 10024,
    WsaEWouldBlock = 10035,
    WsaEInProgress = 10036,
    WsaEAlready = 10037,
    WsaENotSock = 10038,
    WsaEMsgSize = 10040,
    WsaEAddrInUse = 10048,
    WsaEAddrNotAvail = 10049,
    WsaENetDown = 10050,
    WsaENetUnreach = 10051,
    WsaENetReset = 10052,
    WsaEConnAborted = 10053,
    WsaEConnReset = 10054,
    WsaENoBufs = 10055,
    WsaEIsConn = 10056,
    WsaENotConn = 10057,
    WsaEShutdown = 10058,
    WsaETimedOut = 10060,
    WsaEConnRefused = 10061,
    WsaEHostUnreach = 10065,
    WsaNotInitialised = 10093,
    WsaHostNotFound = 11001,
    WsaNoData = 11004,
};

// Network events of eventSelect (the FD_ bits).
constexpr std::uint32_t FdRead = 0x01;
constexpr std::uint32_t FdWrite = 0x02;
constexpr std::uint32_t FdOob = 0x04;
constexpr std::uint32_t FdAccept = 0x08;
constexpr std::uint32_t FdConnect = 0x10;
constexpr std::uint32_t FdClose = 0x20;
// The bit numbers of the events, which index NetworkEvents::errors.
constexpr int FdReadBit = 0;
constexpr int FdWriteBit = 1;
constexpr int FdConnectBit = 4;
constexpr int FdCloseBit = 5;

// The layout of sockaddr_in on both platforms; port and address in network byte order.
struct SocketAddressIn {
    std::uint16_t family = 0;
    std::uint16_t port = 0;
    std::uint32_t address = 0;
    std::uint8_t zero[8] = {};
};
constexpr std::uint16_t AddressFamilyInet = 2;
constexpr std::uint32_t InaddrAny = 0;
constexpr std::uint32_t InaddrNone = 0xFFFFFFFF;

// htons/htonl and back.
std::uint16_t hostToNetwork16(std::uint16_t value);
std::uint32_t hostToNetwork32(std::uint32_t value);
std::uint16_t networkToHost16(std::uint16_t value);
std::uint32_t networkToHost32(std::uint32_t value);

// An AF_INET address of a host-order address and port.
SocketAddressIn makeAddress(std::uint32_t hostOrderAddress, std::uint16_t hostOrderPort);

// WSAStartup for version 2.2: 0, or the error it reports.
std::uint32_t startup();

// A datagram socket (SOCK_DGRAM, protocol 0) or a TCP socket (SOCK_STREAM, IPPROTO_TCP).
Socket openDatagramSocket();
Socket openStreamSocket();
// closesocket; an event binding of the socket ends with it.
bool closeSocket(Socket socket);

// Socket options; false with lastSocketError() when the option cannot be set.
bool setReceiveBufferSize(Socket socket, int bytes);
bool setSendBufferSize(Socket socket, int bytes);
// IP_DONTFRAGMENT: datagrams leave with the don't-fragment bit and are never fragmented here.
bool setDontFragment(Socket socket, bool on);
bool setBroadcast(Socket socket, bool on);
bool setNoDelay(Socket socket, bool on);
bool setKeepAlive(Socket socket, bool on);
bool setLinger(Socket socket, bool on, std::uint16_t seconds);
// ioctlsocket FIONBIO.
bool setNonBlocking(Socket socket, bool on);

bool bindSocket(Socket socket, const SocketAddressIn& address);
// A non-blocking socket answers false with WsaEWouldBlock while the connection is being made;
// calling again tells how it went (WsaEAlready or WsaEInval still in progress, WsaEIsConn made,
// WsaEConnRefused and the like failed).
bool connectSocket(Socket socket, const SocketAddressIn& address);

// listen and accept, for a server end: the accepted socket, or InvalidSocket.
bool listenSocket(Socket socket, int backlog);
Socket acceptConnection(Socket socket);
// getsockname of an AF_INET socket.
bool localAddress(Socket socket, SocketAddressIn& address);

// send, sendto, recv, recvfrom: the byte count or SocketFailed. A datagram longer than the
// buffer is cut to it and answers SocketFailed with WsaEMsgSize. An ICMP port-unreachable
// answer to an earlier datagram fails the next receive with WsaEConnReset.
int sendBytes(Socket socket, const void* data, std::size_t size);
int sendBytesTo(Socket socket, const void* data, std::size_t size, const SocketAddressIn& to);
int receiveBytes(Socket socket, void* buffer, std::size_t size);

// One datagram of a batch.
struct OutgoingDatagram {
    const void* data = nullptr;
    std::size_t size = 0;
};
// Several datagrams on a connected datagram socket, in order, in as few calls into the system as
// it allows (sendmmsg on Linux): the count of those sent from the first on, or SocketFailed when
// not even the first was, as sendBytes fails.
int sendDatagrams(Socket socket, const OutgoingDatagram* datagrams, std::size_t count);
int receiveBytesFrom(Socket socket, void* buffer, std::size_t size, SocketAddressIn& from);

// select on one socket for readability (or writability): 1 ready, 0 when the milliseconds ran
// out, SocketFailed on failure. No milliseconds waits without limit.
int waitSocket(Socket socket, bool forWriting, std::optional<std::uint32_t> milliseconds);

// WSAEventSelect: from now on the event (os/Event.h) is set whenever one of the mask's network
// events occurs; the occurrences are collected until enumNetworkEvents takes them. Read and
// write occurrences come again after a receive, or after a send that would block, as Windows
// Sockets re-enables them. Makes the socket non-blocking. A mask of 0 ends the binding.
bool eventSelect(Socket socket, Handle event, std::uint32_t mask);

// A waitable (os/Wait.h) for a socket's readability, waited on beside events with no thread
// between: signalled while a datagram, data or an error waits to be read. On Linux it is the
// socket itself, which the wait polls; on Windows an event bound to the socket's read and close
// events, which a receive re-enables and which may stay signalled after the data has been taken
// until resetReadReadiness. A reader therefore resets it before each receive and never blocks in
// the receive. The socket is made non-blocking. Null with lastSocketError() on failure.
Handle openReadReadiness(Socket socket);
// Before a receive: false with lastSocketError() when it cannot be reset.
bool resetReadReadiness(Handle readiness);
// Ends the readiness, before its socket is closed.
bool closeReadReadiness(Socket socket, Handle readiness);

struct NetworkEvents {
    std::uint32_t occurred = 0;
    // The error reported with each event, by bit number (FD_READ_BIT = 0 ...).
    std::uint32_t errors[10] = {};
};
// WSAEnumNetworkEvents: takes the collected occurrences and resets the event.
bool enumNetworkEvents(Socket socket, Handle event, NetworkEvents& events);

// inet_addr of a dotted text: the address in network order, InaddrNone when it is none.
std::uint32_t inetAddress(const std::string& text);
// gethostbyname: the first IPv4 address of the name in network order; false (lastSocketError()
// set) when it cannot be resolved.
bool hostAddressByName(const std::string& name, std::uint32_t& address);
// getnameinfo with NI_NOFQDN, and NI_NUMERICHOST when asked, into a 1025-byte buffer. 0, or the
// WSA error.
std::uint32_t nameInfo(const void* address, std::size_t length, bool numericHost,
                       std::string& host);
// inet_ntoa of an address in network order.
std::string addressText(std::uint32_t address);

// GetComputerNameA into a 1000-byte buffer; empty when it fails.
std::string computerName();

} // namespace vx::os::net
