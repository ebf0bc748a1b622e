/*
 * Speaks to a tablet in single exchanges, one atom out and one atom back, with the stream's
 * timeout limiting the wait. The constructor makes the first exchange itself to learn the protocol
 * version that capabilities later reports. Later exchanges go through transact, which first
 * empties the stream of old replies. A missing reply is a result of 0 from transact, and
 * checkStatus, built on it, turns that into an exception.
 */
#include "core/legacy/network/ByteStreamControlConn.h"

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/network/TabletMessages.h"
#include "core/legacy/network/TabletStreams.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vx::nazo {

namespace {

constexpr std::int32_t controlBadArgument = 3;
constexpr std::int32_t controlNotReady = 7;
constexpr std::int32_t controlNoDescriptor = 8;
constexpr std::uint8_t controlStatusRequest = 0x03;
constexpr std::uint8_t controlStatusCheck = 0x07;
constexpr int controlMostDropped = 64;

} // namespace

ByteStreamControlConn::ByteStreamControlConn(std::unique_ptr<sys::TcpByteStream> stream)
    : Logged("ByteStreamControlConn"), stream_(std::move(stream)) {
    stream_.setTimeout(ReplyTimeoutMs);
    std::array<std::uint8_t, 30> descriptor{};
    if (!tablet::sendAtom(stream_, &controlStatusRequest, 1)) {
        VX_LOG(sys::Logger::Error) << "status request not sent";
        throw sys::ErrorCodeException(controlNoDescriptor);
    }
    // The version is decoded only from a full descriptor; anything shorter throws before its bytes
    // are looked at.
    const int got = tablet::receiveAtom(stream_, descriptor.data(), descriptor.size());
    if (got != static_cast<int>(descriptor.size())) {
        VX_LOG(sys::Logger::Error) << "status reply of " << got << " bytes, not 30";
        throw sys::ErrorCodeException(controlNoDescriptor);
    }
    protocolVersion_ = tablet::descriptorProtocolVersion(descriptor.data());
}

void ByteStreamControlConn::capabilities(NazoCapabilities& c) {
    // The high byte of the version fills the low end of the kind: version 0x0400 gives 0x03000004.
    c.kind = 0x03000000u + (protocolVersion_ >> 8);
    c.renderingProtocolVersion = protocolVersion_;
    c.rawMode = 1;
    c.rlMode = 1;
    c.rawRlMode = 1;
    c.rlxMode = 1;
    c.diffMode = 1;
    c.rdiffFlags = 128;
    c.obType = 2;
    c.obMethod = 0;
    c.obTaps = 256;
    c.obLength = 9;
    c.obCycles = 9;
    c.maxArea = 1500000;
    c.maxWidth = 1280;
    c.maxHeight = 1024;
    c.maxPixelClock = 156000000;
    c.videoRamStart = 0;
    c.videoRamEnd = 0x1000000;
    c.ramBandwidth = 320;
}

void ByteStreamControlConn::dropLateReplies() {
    // With a zero timeout the reads take only what is already waiting. The normal timeout has to
    // be back before transact waits for its own reply, or that wait would end at once.
    stream_.setTimeout(0);
    std::array<std::uint8_t, 64> scratch{};
    int dropped = 0;
    // Bounded, so that a tablet that keeps sending cannot hold the caller here.
    while (dropped < controlMostDropped &&
           stream_.read(scratch.data(), scratch.size()) != sys::AtomStream::NoAtomYet)
        ++dropped;
    stream_.setTimeout(ReplyTimeoutMs);
    if (dropped > 0)
        VX_LOG(sys::Logger::Warn) << dropped << " late control replies dropped";
}

std::size_t ByteStreamControlConn::transact(const std::uint8_t* request, std::size_t requestLength,
                                            std::uint8_t* reply, std::size_t replyCapacity) {
    if (!request || requestLength == 0 || !reply || replyCapacity == 0)
        throw sys::ErrorCodeException(controlBadArgument);
    // Tested before anything touches the stream, so a refused request leaves waiting atoms where
    // they are.
    if (requestLength > sys::AtomStream::MaximumAtomSize) {
        VX_LOG(sys::Logger::Error) << "request of " << requestLength << " bytes is too long";
        throw sys::ErrorCodeException(controlBadArgument);
    }
    dropLateReplies();
    if (!tablet::sendAtom(stream_, request, static_cast<std::uint32_t>(requestLength))) {
        VX_LOG(sys::Logger::Warn) << "request " << int{request[0]} << " not sent";
        return 0;
    }
    // A reply longer than the caller's buffer is cut to it (the atom stream drops the rest).
    const std::uint32_t capacity = static_cast<std::uint32_t>(
        std::min<std::size_t>(replyCapacity, sys::AtomStream::MaximumAtomSize));
    const int got = tablet::receiveAtom(stream_, reply, capacity);
    // NoAtomYet is a marker and not a length, so it must be caught before the cast below treats
    // the result as a byte count.
    if (got == sys::AtomStream::NoAtomYet) {
        VX_LOG(sys::Logger::Warn) << "no reply to request " << int{request[0]};
        return 0;
    }
    return std::min<std::size_t>(static_cast<std::size_t>(got), replyCapacity);
}

std::size_t ByteStreamControlConn::checkStatus() {
    std::array<std::uint8_t, 30> reply{};
    const std::size_t got = transact(&controlStatusCheck, 1, reply.data(), reply.size());
    // The length is tested first because the buffer starts as zeros: without that test an absent
    // reply would show four zero bytes at 24 to 27 and pass as ready.
    if (got < reply.size() || reply[24] != 0 || reply[25] != 0 || reply[26] != 0 ||
        reply[27] != 0) {
        VX_LOG(sys::Logger::Warn) << "status check failed (" << got << " bytes)";
        throw sys::ErrorCodeException(controlNotReady);
    }
    return got;
}

} // namespace vx::nazo
