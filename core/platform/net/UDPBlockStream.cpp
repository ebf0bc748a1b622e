/*
 * Sends and receives UDP datagrams as blocks, each starting at the block's offset. The constructor
 * makes the socket and fixes the mode that later calls test: connected to a unicast host,
 * unconnected with a remembered address for broadcast, or bound to the port without a host. send
 * and sendMany wait out a full socket through waitForRoom, while sendTo hands that condition back
 * to its caller. The receiving calls try the socket first and wait only when it has nothing to
 * give; receive also drops datagrams that fromPeer rejects.
 */
#include "core/platform/net/UDPBlockStream.h"

#include "core/platform/net/Networking.h"
#include "core/platform/net/StreamErrorCodes.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace vx::sys {

namespace {

// The IPv4 and UDP headers of a datagram.
constexpr std::uint32_t DatagramHeaders = 28;
// How long a send may find the socket full before it fails.
constexpr auto FullSocketLimit = std::chrono::seconds(5);

// An option the stream can do without: reported on the standard error output, as the platform's
// perror would, and logged.
void reportOptionFailure(const Logger::Logged& log, const char* text) {
    // Read before anything else, because describing or printing the failure may itself replace the
    // last error.
    const std::uint32_t error = os::lastSocketError();
    const std::string reason = describeSystemError(error);
    std::fprintf(stderr, "%s\n: %s\n", text, reason.c_str());
    VX_LOG_AT(log, Logger::Warn) << text << ": " << reason;
}

std::optional<std::uint32_t> waitMillisecondsOf(std::uint32_t timeout) {
    return timeout;
}

} // namespace

std::unique_ptr<UDPBlockStream> UDPBlockStream::create(const char* host, std::uint16_t port,
                                                       bool broadcast, int sendBufferSize,
                                                       int receiveBufferSize) {
    return std::make_unique<UDPBlockStream>(host, port, broadcast, sendBufferSize,
                                            receiveBufferSize);
}

UDPBlockStream::UDPBlockStream(const char* host, std::uint16_t port, bool broadcast,
                               int sendBufferSize, int receiveBufferSize)
    : Logger::Logged("UDPBlockStream", host != nullptr ? host : ""), broadcast_(broadcast) {
    {
        // The lock covers start-up, the size query and the opening of the socket. Lookup, bind and
        // connect come after its release, so a slow name lookup does not hold it.
        ScopedLock lock(networkLock());
        startNetworking();
        blockSize_ = datagramSize();
        const os::net::Socket created = os::net::openDatagramSocket();
        if (created == os::net::InvalidSocket)
            throw SocketError(streamerrors::SetupFailed);
        reset(created);
    }
    peer_.family = os::net::AddressFamilyInet;
    // Kept in network byte order, the form in which fromPeer compares it with a sender's port.
    peer_.port = os::net::hostToNetwork16(port);
    if (host != nullptr) {
        hasPeer_ = true;
        peer_.address = os::net::inetAddress(host);
        // A broadcast stream keeps the limited broadcast address that the lookup gave.
        if (peer_.address == os::net::InaddrNone && !broadcast &&
            !os::net::hostAddressByName(host, peer_.address))
            throw SocketError(streamerrors::SetupFailed);
    } else {
        peer_.address = os::net::InaddrAny;
        if (!os::net::bindSocket(socket(), peer_))
            throw SystemError(streamerrors::SetupFailed, os::lastSocketError());
    }
    // This option and the next two may fail without ending the construction, so the sizes asked
    // for are not guaranteed to be in effect.
    if (!os::net::setReceiveBufferSize(socket(), receiveBufferSize))
        reportOptionFailure(*this, "Set RCVBUF failed");
    if (!os::net::setSendBufferSize(socket(), sendBufferSize))
        reportOptionFailure(*this, "Set SNDBUF failed");
    if (!os::net::setDontFragment(socket(), true))
        reportOptionFailure(*this, "Set DONTFRAGMENT failed");
    // A broadcast socket stays unconnected: answers come from the hosts' own addresses, and a
    // connected socket would not deliver them. send therefore names peer_ in its call.
    if (broadcast) {
        if (!os::net::setBroadcast(socket(), true))
            throw InternalError("Failed to set broadcast on socket", os::lastSocketError());
    } else if (host != nullptr) {
        if (!os::net::connectSocket(socket(), peer_))
            throw SystemError(streamerrors::SetupFailed, os::lastSocketError());
        // From here the system itself filters by sender, which is why fromPeer accepts everything
        // on a connected stream.
        connected_ = true;
    }
    readable_ = std::make_unique<SocketReadWaitable>(socket(), *this);
}

UDPBlockStream::~UDPBlockStream() {
    // The readiness ends before its socket, so that nothing signals a closed event.
    readable_.reset();
    reset();
}

void UDPBlockStream::setTimeout(std::uint32_t milliseconds) {
    // The first finite limit makes the socket non-blocking, so that a read finding nothing returns
    // at once and the wait after it can be bounded. The test needs the old limit and so precedes
    // the base call; if the switch fails, the old limit stays.
    if (milliseconds != NoTimeLimit && getTimeout() == NoTimeLimit &&
        !os::net::setNonBlocking(socket(), true))
        throw InternalError("Failed to set non-blocking on UDP socket", os::lastSocketError());
    Stream::setTimeout(milliseconds);
}

// The caller owns the block and gives it back through freeBlock. Its size is the payload that fits
// one datagram: a datagram size of 1500 gives 1500 - 28 = 1472 bytes, and a size of 28 or less
// gives an empty block instead of wrapping below zero.
Block* UDPBlockStream::allocateBlock() {
    auto* block = new Block;
    block->bytes.resize(blockSize_ > DatagramHeaders ? blockSize_ - DatagramHeaders : 0);
    return block;
}

void UDPBlockStream::freeBlock(Block* block) {
    delete block;
}

// Address and port must both match, so another program on the peer's machine is rejected too.
// Without a host there is nobody to compare with, and every sender passes.
bool UDPBlockStream::fromPeer(const os::net::SocketAddressIn& sender) const {
    if (connected_ || !hasPeer_)
        return true;
    return sender.address == peer_.address && sender.port == peer_.port;
}

int UDPBlockStream::receive(Block& block, int& length) {
    readable_->beforeReceive();
    std::uint8_t* start = block.bytes.data() + block.offset;
    // An offset at or past the end leaves no room; the plain unsigned subtraction would wrap to a
    // huge size. A block of 1472 bytes with offset 12 has room for 1460.
    const std::size_t room =
        block.offset < block.bytes.size() ? block.bytes.size() - block.offset : 0;
    // Set once, outside the loop, so that a wait following a dropped datagram gets only the time
    // still left, not the full timeout again. It goes unused when there is no time limit.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(getTimeout());
    for (;;) {
        os::net::SocketAddressIn sender;
        int count = os::net::receiveBytesFrom(socket(), start, room, sender);
        if (count < 0) {
            const std::uint32_t error = os::lastSocketError();
            if (error != os::net::WsaEWouldBlock && error != os::net::WsaEConnReset)
                throw SocketError(streamerrors::TransferFailed);
            // A reset reports that an earlier datagram was refused, not that this socket is
            // broken, so it is returned as a code even when the timeout would allow waiting.
            if (getTimeout() == 0 || error == os::net::WsaEConnReset) {
                length = 0;
                return static_cast<int>(error);
            }
            std::uint32_t left = getTimeout();
            if (getTimeout() != NoTimeLimit) {
                // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not a poll that ends
                // before the deadline. Once the deadline has passed, the wait is a poll with 0.
                const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                left = remaining.count() > 0 ? static_cast<std::uint32_t>(remaining.count()) : 0;
            }
            if (os::net::waitSocket(socket(), false, waitMillisecondsOf(left)) <= 0) {
                length = 0;
                return 0;
            }
            // This read fills in the sender as well, so the check below judges the datagram just
            // taken.
            count = os::net::receiveBytesFrom(socket(), start, room, sender);
            if (count < 0)
                throw SocketError(streamerrors::TransferFailed);
        }
        if (fromPeer(sender)) {
            length = count;
            return count;
        }
        ++foreignDatagrams_;
        VX_LOG(Logger::Debug) << "dropped a datagram from " << os::net::addressText(sender.address)
                              << ", which is not the stream's peer";
    }
}

int UDPBlockStream::receiveFrom(Block& block, int& length, NetAddress*& address) {
    readable_->beforeReceive();
    // Cleared first, so that the caller finds null whenever no datagram came, also after an
    // exception.
    address = nullptr;
    std::uint8_t* start = block.bytes.data() + block.offset;
    const std::size_t room =
        block.offset < block.bytes.size() ? block.bytes.size() - block.offset : 0;
    os::net::SocketAddressIn sender;
    int count = os::net::receiveBytesFrom(socket(), start, room, sender);
    if (count < 0) {
        const std::uint32_t error = os::lastSocketError();
        if (error != os::net::WsaEWouldBlock)
            throw SystemError(streamerrors::TransferFailed, error);
        // Without a timeout the socket error is the result; a wait that ends without a datagram
        // gives 0 instead. Length is -1 in both cases, which keeps them apart from an empty
        // datagram, whose length is 0.
        if (getTimeout() == 0) {
            length = -1;
            return static_cast<int>(error);
        }
        if (os::net::waitSocket(socket(), false, waitMillisecondsOf(getTimeout())) <= 0) {
            length = -1;
            return 0;
        }
        count = os::net::receiveBytesFrom(socket(), start, room, sender);
        if (count < 0)
            throw SystemError(streamerrors::TransferFailed, os::lastSocketError());
    }
    length = count;
    // A new object for each datagram. The stream keeps no pointer to it, so its release falls to
    // the caller.
    address = new IPNetAddress(&sender, sizeof sender);
    return count;
}

int UDPBlockStream::send(Block& block, std::uint32_t length) {
    // Only a stream without a host gets here with both flags false, as it never adopts a sender as
    // its peer.
    if (!connected_ && !broadcast_)
        throw InternalError("UDP send without a peer: answer with sendTo", 0);
    const std::uint8_t* start = block.bytes.data() + block.offset;
    const auto deadline = std::chrono::steady_clock::now() + FullSocketLimit;
    for (;;) {
        const int sent = connected_ ? os::net::sendBytes(socket(), start, length)
                                    : os::net::sendBytesTo(socket(), start, length, peer_);
        if (sent >= 0) {
            // A datagram leaves whole or not at all, so a differing count is an error and the rest
            // is not sent on.
            if (static_cast<std::uint32_t>(sent) != length)
                throw InternalError("UDP send failed, partial write", 0);
            return sent;
        }
        waitForRoom(deadline);
    }
}

// Must directly follow the failed send, since it judges that failure by the last socket error. A
// wait that merely times out returns normally: the caller tries once more, and if the socket is
// still full the next call finds no time left and throws.
void UDPBlockStream::waitForRoom(std::chrono::steady_clock::time_point deadline) {
    const std::uint32_t error = os::lastSocketError();
    // Rounded down, so less than one whole millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (error != os::net::WsaEWouldBlock || left.count() <= 0)
        throw SystemError(streamerrors::TransferFailed, error);
    // A full send buffer is waited out, not spun on: the caller may run at a high priority.
    if (os::net::waitSocket(socket(), true, static_cast<std::uint32_t>(left.count())) < 0)
        throw SystemError(streamerrors::TransferFailed, os::lastSocketError());
}

void UDPBlockStream::sendMany(Block* const* blocks, const std::uint32_t* lengths,
                              std::size_t count) {
    // The entries handed over below hold only bytes and a length, no address, so the batch call
    // needs a connected socket.
    if (!connected_) {
        BlockStream::sendMany(blocks, lengths, count);
        return;
    }
    constexpr std::size_t MaxPerCall = 64;
    os::net::OutgoingDatagram datagrams[MaxPerCall];
    // One deadline serves the whole list, not each batch or block: a wait needed after it has
    // passed throws, even if earlier blocks went out.
    const auto deadline = std::chrono::steady_clock::now() + FullSocketLimit;
    std::size_t sent = 0;
    while (sent < count) {
        // At most 64 at a time, the size of the array on the stack: 150 blocks are offered as 64,
        // 64 and 22 if each batch is taken whole.
        const std::size_t batch = std::min(count - sent, MaxPerCall);
        for (std::size_t i = 0; i < batch; ++i)
            datagrams[i] = {blocks[sent + i]->bytes.data() + blocks[sent + i]->offset,
                            lengths[sent + i]};
        const int done = os::net::sendDatagrams(socket(), datagrams, batch);
        if (done > 0) {
            // The system may take only part of a batch. If it takes 40 of 64, the next batch
            // begins at block 40, so nothing is skipped or sent twice.
            sent += static_cast<std::size_t>(done);
            continue;
        }
        waitForRoom(deadline);
    }
}

int UDPBlockStream::sendTo(Block& block, std::uint32_t length, const NetAddress& address) {
    const auto* ip = dynamic_cast<const IPNetAddress*>(&address);
    // The length test keeps the copy below from reading past the end of a shorter address.
    if (ip == nullptr || ip->length() < sizeof(os::net::SocketAddressIn))
        throw InternalError("UDP sendto needs an IP address", 0);
    os::net::SocketAddressIn to;
    std::memcpy(static_cast<void*>(&to), ip->data(), sizeof to);
    const int sent = os::net::sendBytesTo(socket(), block.bytes.data() + block.offset, length, to);
    if (sent >= 0) {
        if (static_cast<std::uint32_t>(sent) != length)
            throw InternalError("UDP sendto failed, partial write", 0);
        return sent;
    }
    const std::uint32_t error = os::lastSocketError();
    // A full socket is left to the caller, who may drop the datagram or try again; this call never
    // waits.
    if (error == os::net::WsaEWouldBlock)
        return static_cast<int>(error);
    throw SystemError(streamerrors::TransferFailed, error);
}

} // namespace vx::sys
