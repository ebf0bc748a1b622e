/*
 * Keeps two streams to one display device: a control stream for small requests that are repeated
 * until answered, and a data stream for draw commands. Construction fetches the descriptor first,
 * since its version decides what readCapabilities reports, and opens the data stream last. query
 * turns the callers' request codes into the datagrams the device gets; exchange or readEdidBytes
 * then sends them. Because datagrams can arrive late, old replies are dropped before a request and
 * EDID replies are matched by a tag.
 */
#include "core/legacy/network/EtherConn.h"

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/network/NetworkMedia.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace vx::nazo {

namespace {

constexpr std::int32_t etherNoControlStream = 1;
constexpr std::int32_t etherNoStream = 2;
constexpr std::int32_t etherMalformed = 3;
constexpr std::int32_t etherUnsupported = 6;
constexpr std::int32_t etherShortOrRefused = 7;
constexpr std::int32_t etherNoReply = 8;
constexpr std::int32_t etherEdidFailed = 9;
constexpr int etherSocketBuffer = 16384;
constexpr std::uint32_t etherTimeoutMs = 50;
constexpr int etherAttempts = 10;
constexpr std::size_t etherEdidReply = 39;

// Text after the digits is ignored. A value such as -1 turns into 0xFFFFFFFF, which the
// constructor's port check then refuses.
std::uint32_t etherPortOf(const std::string& text) {
    return static_cast<std::uint32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// Holds one block of a stream for a scope and gives it back on every way out, exceptions included.
// The stream must outlive it, and copying is deleted so that a block is not freed twice.
struct EtherBlock {
    sys::BlockStream& stream;
    sys::Block* block;
    explicit EtherBlock(sys::BlockStream& s) : stream(s), block(s.allocateBlock()) {}
    ~EtherBlock() { stream.freeBlock(block); }
    EtherBlock(const EtherBlock&) = delete;
    EtherBlock& operator=(const EtherBlock&) = delete;
};

} // namespace

EtherAddress parseAddress(const std::string& name) {
    EtherAddress address;
    const std::size_t first = name.find('$');
    address.host = name.substr(0, first);
    if (first == std::string::npos)
        return address;
    const std::string rest = name.substr(first + 1);
    const std::size_t second = rest.find('$');
    const std::string control = rest.substr(0, second);
    // Only an empty text at the very end keeps the default. "tv$" leaves the control port at
    // 45055, but in "tv$$7" the empty part stands before a second separator, so the control port
    // becomes 0 and the stream port 7.
    if (!(control.empty() && second == std::string::npos))
        address.controlPort = etherPortOf(control);
    if (second != std::string::npos && second + 1 < rest.size())
        address.streamPort = etherPortOf(rest.substr(second + 1));
    return address;
}

EtherConn::EtherConn(const std::string& name, std::uint8_t option, std::uint32_t)
    : sys::Logger::Logged("EtherConn"), address_(parseAddress(name)) {
    if (!networkMediumEnabled("IP")) {
        VX_LOG(sys::Logger::Error) << "not connecting to " << address_.host << ": medium IP is off";
        throw sys::ErrorCodeException(etherUnsupported);
    }
    // Must come before the casts to 16 bits below, which would turn 65537 into port 1.
    if (address_.controlPort > 0xFFFF || address_.streamPort > 0xFFFF)
        throw sys::ErrorCodeException(etherMalformed);
    controlStream_ = sys::UDPBlockStream::create(address_.host.c_str(),
                                                 static_cast<std::uint16_t>(address_.controlPort),
                                                 false, etherSocketBuffer, etherSocketBuffer);
    if (!controlStream_)
        throw sys::ErrorCodeException(etherNoStream);
    controlStream_->setTimeout(etherTimeoutMs);
    std::uint8_t descriptor[deviceDescriptorSize] = {};
    const std::uint8_t request = 0;
    // exchange cuts a longer reply to the buffer's size, so a reply passes when it holds at least
    // a whole descriptor.
    if (query(&request, 1, descriptor, sizeof descriptor) != deviceDescriptorSize)
        throw sys::ErrorCodeException(etherNoReply);
    protocolVersion_ = descriptorVersion(descriptor);
    // A refused or unanswered stop throws out of the constructor, so no link comes into being. The
    // destructor does not run in that case, and the control stream is released as a member.
    if (option != 0)
        stopDevice();
    if (!controlStream_)
        throw sys::ErrorCodeException(etherNoControlStream);
    dataStream_ = std::make_unique<NtpOutputStream>(
        address_.host, static_cast<std::uint16_t>(address_.streamPort));
}

EtherConn::~EtherConn() {
    // An exception leaving a destructor would end the program, so failures are logged instead. The
    // two steps have their own try blocks so that a failed flush does not keep the stop request
    // from being sent. Both need their streams, hence the resets at the end.
    try {
        if (dataStream_)
            dataStream_->flush(true);
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Info) << "final flush failed: " << e.what();
    }
    try {
        stopDevice();
    } catch (const sys::ExceptionBase& e) {
        VX_LOG(sys::Logger::Info) << "stop request failed: " << e.what();
    }
    controlStream_.reset();
    dataStream_.reset();
}

void EtherConn::dropLateReplies(sys::Block& block) {
    // A zero timeout takes only what has already arrived. It is set back below because exchange
    // and readEdidBytes rely on the 50 ms wait for each receive. The datagrams land in the
    // caller's block, so whatever it held before is lost.
    controlStream_->setTimeout(0);
    int dropped = 0;
    for (;;) {
        int length = 0;
        controlStream_->receive(block, length);
        if (length <= 0)
            break;
        ++dropped;
    }
    controlStream_->setTimeout(etherTimeoutMs);
    if (dropped > 0)
        VX_LOG(sys::Logger::Info) << dropped << " late control replies dropped";
}

std::size_t EtherConn::exchange(sys::Block& block, std::uint32_t sendLength,
                                std::size_t replyCapacity, bool descriptorExpected) {
    // The one block serves for sending and receiving, so the request is kept aside and copied back
    // before each attempt. For a sendLength of 0 the copy is empty and an empty datagram goes out.
    std::vector<std::uint8_t> request(block.bytes.begin(), block.bytes.begin() + sendLength);
    // A reply that came after an earlier request gave up is not the answer to this one.
    dropLateReplies(block);
    // Each attempt sends once and then listens until a receive brings nothing. A silent device
    // therefore costs about half a second (10 times 50 ms) before the exception. A skipped
    // datagram does not use up an attempt: the loop listens again without resending.
    for (int attempt = 0; attempt < etherAttempts; ++attempt) {
        std::copy(request.begin(), request.end(), block.bytes.begin());
        controlStream_->send(block, sendLength);
        for (;;) {
            int length = 0;
            controlStream_->receive(block, length);
            if (length < 1)
                break;
            // An EDID reply still on its way when this request was sent: not a descriptor.
            if (descriptorExpected && static_cast<std::size_t>(length) == etherEdidReply) {
                VX_LOG(sys::Logger::Info) << "late EDID reply skipped";
                continue;
            }
            return std::min(replyCapacity, static_cast<std::size_t>(length));
        }
    }
    VX_LOG(sys::Logger::Error) << "no reply from " << address_.host << " to " << etherAttempts
                               << " requests";
    throw sys::ErrorCodeException(etherNoReply);
}

std::size_t EtherConn::query(const std::uint8_t* request, std::size_t requestLength,
                             std::uint8_t* reply, std::size_t replyCapacity) {
    // The first byte is read as the request code below, so an empty request has to be refused
    // here.
    if (replyCapacity == 0 || requestLength == 0)
        throw sys::ErrorCodeException(etherMalformed);
    EtherBlock scratch(*controlStream_);
    sys::Block& block = *scratch.block;
    std::uint32_t sendLength = 0;
    switch (request[0]) {
    // The one-byte form leaves sendLength at 0 and so sends an empty datagram, which asks for the
    // descriptor. The 20-byte form is sent with its contents.
    case 0:
        if (requestLength == 20) {
            std::memcpy(block.bytes.data(), request, 20);
            block.bytes[0] = 0;
            sendLength = 20;
        } else if (requestLength != 1) {
            throw sys::ErrorCodeException(etherMalformed);
        }
        break;
    case 1:
        if (requestLength != 2)
            throw sys::ErrorCodeException(etherMalformed);
        block.bytes[0] = 0x01;
        block.bytes[1] = request[1];
        sendLength = 2;
        break;
    case 2:
        return readEdidBytes(request, requestLength, reply, replyCapacity);
    // Two bytes are picked out of the descriptor, so it is requested with the whole block as
    // capacity; cutting it to the caller's buffer would lose bytes 20 and 21.
    case 5: {
        if (requestLength < 2 || request[1] != 0)
            throw sys::ErrorCodeException(etherUnsupported);
        const std::size_t n = exchange(block, 0, block.bytes.size(), true);
        if (n < deviceDescriptorSize || replyCapacity < 2)
            throw sys::ErrorCodeException(etherEdidFailed);
        reply[0] = block.bytes[20];
        reply[1] = block.bytes[21];
        return replyCapacity;
    }
    // The caller's code 7 goes out as the single byte 0x02; the numbers used by callers are not
    // the ones on the wire.
    case 7:
        if (requestLength != 1)
            throw sys::ErrorCodeException(etherMalformed);
        block.bytes[0] = 0x02;
        sendLength = 1;
        break;
    // An unknown code sends nothing and reports no bytes, where a known code of the wrong length
    // throws.
    default:
        return 0;
    }
    // The last argument is true for the stop request and the one-byte descriptor request. For
    // these a 39-byte datagram is skipped; for the others it is taken as the answer.
    const std::size_t n = exchange(block, sendLength, replyCapacity,
                                   request[0] == 7 || (request[0] == 0 && requestLength == 1));
    std::memcpy(reply, block.bytes.data(), n);
    return n;
}

std::size_t EtherConn::readEdidBytes(const std::uint8_t* request, std::size_t requestLength,
                                     std::uint8_t* reply, std::size_t replyCapacity) {
    // Missing parts get defaults: {2} reads 128 bytes from 0, and {2, 16} reads the 112 bytes from
    // 16. The min keeps the subtraction from wrapping, so {2, 200} gives a count of 0 and no
    // request is sent.
    const std::size_t offset = requestLength >= 2 ? request[1] : 0;
    const std::size_t count =
        requestLength >= 3 ? request[2] : 128 - std::min<std::size_t>(offset, 128);
    if (offset + count > 1024 || replyCapacity < count)
        throw sys::ErrorCodeException(etherMalformed);
    // One generator for each thread, so links driven by different threads share no state here.
    static thread_local std::mt19937 random(std::random_device{}());
    // A random start makes it unlikely that a reply left over from an earlier read carries the
    // same tag. The cast keeps the low 8 bits: 250 + 127 = 377 becomes 121.
    auto tag = static_cast<std::uint8_t>(random() % 256 + offset);
    EtherBlock scratch(*controlStream_);
    sys::Block& block = *scratch.block;
    dropLateReplies(block);
    for (std::size_t i = 0; i < count; ++i) {
        // Each message asks for a single byte: the second field is the tag that the reply must
        // repeat, the fifth the position of the byte wanted.
        const std::uint8_t message[6] = {
            0x06, tag, 0x02, 0xA1, static_cast<std::uint8_t>(offset + i), 0x00};
        std::memcpy(block.bytes.data(), message, 6);
        // The first attempt below sends the same message again, so each byte is requested at least
        // twice. A spare reply carries the old tag and is skipped while the next byte is read.
        controlStream_->send(block, 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool found = false;
        for (int attempt = 0; attempt < etherAttempts && !found; ++attempt) {
            std::memcpy(block.bytes.data(), message, 6);
            controlStream_->send(block, 6);
            for (;;) {
                int length = 0;
                controlStream_->receive(block, length);
                if (length <= 0)
                    break;
                // A reply to an earlier request (another tag) is never taken for this one.
                if (static_cast<std::size_t>(length) < etherEdidReply || block.bytes[36] != tag) {
                    VX_LOG(sys::Logger::Info) << "stale or short EDID reply skipped";
                    continue;
                }
                // A nonzero byte 37 ends the whole read at once, without further attempts. Bytes
                // stored for earlier positions stay in the caller's buffer.
                if (block.bytes[37] != 0) {
                    VX_LOG(sys::Logger::Error) << "EDID byte " << offset + i << " refused";
                    throw sys::ErrorCodeException(etherEdidFailed);
                }
                // Index 38 is the last byte of a 39-byte reply; shorter ones were skipped above,
                // so it was really received.
                reply[i] = block.bytes[38];
                found = true;
                break;
            }
        }
        if (!found) {
            VX_LOG(sys::Logger::Error) << "EDID byte " << offset + i << " not read";
            throw sys::ErrorCodeException(etherEdidFailed);
        }
        // The next byte gets its own tag, which wraps from 255 to 0.
        ++tag;
    }
    return count;
}

void EtherConn::stopDevice() {
    if (!controlStream_)
        return;
    const std::uint8_t request = 7;
    std::uint8_t reply[deviceDescriptorSize] = {};
    const std::size_t n = query(&request, 1, reply, sizeof reply);
    // The length comes first because the buffer starts as zeros, and a short reply would otherwise
    // look like a success, which is four zero bytes at 24 to 27.
    if (n < deviceDescriptorSize || reply[24] != 0 || reply[25] != 0 || reply[26] != 0 ||
        reply[27] != 0)
        throw sys::ErrorCodeException(etherShortOrRefused);
}

std::int32_t EtherConn::write(std::int32_t channel, const std::uint8_t* data, std::size_t length) {
    // The three accepted channels all feed the same data stream; the number is not passed on.
    if (channel != 0 && channel != 2 && channel != 3)
        throw sys::ErrorCodeException(etherUnsupported);
    // Keeps the length within the range of the signed count that the data stream returns.
    if (length > 0x7FFFFFFF)
        throw sys::ErrorCodeException(etherMalformed);
    const int n = dataStream_->write(data, static_cast<std::uint32_t>(length));
    // A partial write is an error, so the caller never has to send a remainder.
    if (n < 0 || static_cast<std::size_t>(n) < length)
        throw sys::ErrorCodeException(etherShortOrRefused);
    return n;
}

std::int32_t EtherConn::read(std::int32_t channel, std::uint8_t* buffer, std::size_t length) {
    if (channel != 4)
        return 0;
    return dataStream_->read(buffer,
                             static_cast<std::uint32_t>(std::min<std::size_t>(length, 0x7FFFFFFF)));
}

std::vector<std::uint8_t> EtherConn::readEdid() {
    std::vector<std::uint8_t> edid(128);
    const std::uint8_t request[3] = {2, 0, 128};
    edid.resize(query(request, 3, edid.data(), edid.size()));
    return edid;
}

bool EtherConn::readMonitorByte(std::uint8_t& value) {
    const std::uint8_t request[3] = {2, 127, 1};
    // For this request query returns 1 or throws, so a failed read reaches the caller as an
    // exception and not as false.
    return query(request, 3, &value, 1) != 0;
}

std::vector<NazoConfiguration> EtherConn::configurations() {
    return {};
}

void EtherConn::selectConfiguration(std::int32_t) {}

void EtherConn::readCapabilities(NazoCapabilities& c) {
    c.renderingProtocolVersion = static_cast<std::uint16_t>(protocolVersion_);
    c.rawMode = c.rlMode = c.rawRlMode = c.rlxMode = 1;
    // An exact match: version 1025 would take the other branch and get the smaller 1280 by 1024
    // limits, with diffMode on because it is at least 768.
    if (protocolVersion_ == 1024) {
        c.diffMode = 1;
        c.diffPadding = 1;
        c.rdiffFlags = 0x90;
        c.maxWidth = 1440;
        c.maxHeight = 1050;
        c.minPixelClock = 8000000;
        c.videoRamStart = 0;
        c.ramBandwidth = 640;
        c.modeRegisterSize = 16;
        c.syncPulsePolarity688 = 1;
        c.obType = 2;
        c.obMethod = 1;
    } else {
        if (protocolVersion_ >= 768) {
            c.diffMode = 1;
            c.rdiffFlags = 128;
        } else {
            c.diffMode = 0;
        }
        c.maxWidth = 1280;
        c.maxHeight = 1024;
        c.videoRamStart = 0;
        c.ramBandwidth = 320;
        c.obType = 2;
        c.obMethod = 0;
    }
    c.obTaps = ObfuscatorGenerated::DefaultTaps;
    c.obLength = 9;
    c.obCycles = 3;
    c.videoRamEnd = 0x1000000;
    c.maxPixelClock = 156000000;
    c.maxArea = 1500000;
    // Version 1024 (0x0400) gives 0x02000004, and 768 (0x0300) gives 0x02000003.
    c.kind = 0x02000000u | (protocolVersion_ >> 8);
    // Reading the capabilities also changes the link: the data stream switches to the scrambler
    // that belongs to the reported obMethod.
    chooseScrambler(c.obMethod);
}

void EtherConn::chooseScrambler(std::uint32_t method) {
    if (method == 0)
        scrambler_ = &generatedObfuscator();
    else if (method == 1)
        scrambler_ = &mavetObfuscator();
    else {
        VX_LOG(sys::Logger::Error) << "unknown scrambler method " << method;
        // Returning here leaves both the member and the data stream with the scrambler they had.
        return;
    }
    dataStream_->setScrambler(*scrambler_);
}

bool EtherConn::sync(bool) {
    // Flushes on every call, whether or not the batch ends; a failure can only show as an
    // exception, since the result is fixed.
    dataStream_->flush(true);
    return true;
}

bool EtherConn::isIdle() {
    return dataStream_->isIdle();
}

std::size_t EtherConn::maxPacketSize(std::int32_t) {
    return MaximumPacket;
}

} // namespace vx::nazo
