/*
 * Speaks for one output over the shared management channel and keeps a cached copy of its
 * configuration and EDID. Getters go through makeFresh(), which reads from the adapter when the
 * stale mark is up; a plug event or refresh() raises that mark. The configuration is read before
 * the EDID, because it says whether there is one. Setters and DDC transfers bypass the cache and
 * block in request() until the channel has a result. Failed requests are logged and returned as a
 * result or false, not thrown.
 */
#include "core/device/protocol/OutputManagementProtocolImpl.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace vx::nazo::vx3::device {

OutputManagementProtocolImpl::OutputManagementProtocolImpl(ManagementProtocolIo& channel,
                                                           std::uint8_t output,
                                                           sys::Sender& progress,
                                                           std::int32_t subscribe)
    : sys::Logger::Logged("OutputManagementProtocolImpl", "ID: " + std::to_string(output)),
      channel_(channel), output_(output), progress_(progress), subscribed_(subscribe == 1) {
    // Only the value 1 subscribes. Without plug events, refresh() is what marks the cache stale
    // later.
    if (!subscribed_)
        return;
    VX_LOG(sys::Logger::Debug) << "subscribing to plug events";
    // Subscribing comes before enabling, so that an event sent as soon as the adapter is told
    // finds its receiver. onMessage() can therefore run on the delivery thread before this
    // constructor returns. A second subscription of the same object would throw out of here.
    channel_.subscribe(MessageId::OutputPlug, this);
    // A failure is only logged: the object stays subscribed and usable, and the destructor still
    // has to unsubscribe.
    if (const std::uint16_t result = enableOutputPlug(true); result != Result::Success)
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "plug events not enabled: " << result;
}

OutputManagementProtocolImpl::~OutputManagementProtocolImpl() {
    if (!subscribed_)
        return;
    VX_LOG(sys::Logger::Debug) << "unsubscribing from plug events";
    // The channel throws when nothing is subscribed to the event, and an exception leaving a
    // destructor would end the program. Its subscriber lock is held during delivery, so
    // unsubscribing from another thread waits for a running onMessage() to end. The channel must
    // outlive this object.
    try {
        channel_.unsubscribe(MessageId::OutputPlug, this);
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Error) << "unsubscribing failed: " << error.what();
    }
}

std::uint16_t OutputManagementProtocolImpl::request(std::uint16_t id,
                                                    const std::vector<std::uint8_t>& payloadBytes,
                                                    Message& reply) {
    // buildRequest() sizes the whole message, header and zeroed payload, so the copy has to follow
    // it and fits exactly. The payload length must fit 16 bits. sendAndWait() clears the reply
    // first and lets one request through at a time, so a caller may wait behind other outputs'
    // requests as well as for its own answer.
    Message message;
    channel_.buildRequest(id, static_cast<std::uint16_t>(payloadBytes.size()), message);
    std::copy(payloadBytes.begin(), payloadBytes.end(), message.begin() + HeaderSize);
    return channel_.sendAndWait(message, reply);
}

void OutputManagementProtocolImpl::makeFresh() {
    // The lock is held through both requests, so a second caller waits for the first one's read
    // instead of using half-updated fields or sending its own.
    sys::ScopedLock lock(cacheLock_);
    // The mark is lowered before reading, not after: a plug event that arrives during the read
    // raises it again and the next getter reads once more. A failed read is not repeated until the
    // mark is next raised.
    if (!stale_.exchange(false))
        return;
    if (readConfig())
        readEdidFromAdapter();
}

// Returns whether the EDID must be read again. Called with cacheLock_ held. When the request fails
// or the reply cannot be decoded, config_ falls back to its defaults, with no EDID available, and
// the result is true so that the old EDID is dropped too.
bool OutputManagementProtocolImpl::readConfig() {
    Message reply;
    const std::uint16_t result = request(MessageId::OutputConfig, {output_}, reply);
    if (result != Result::Success) {
        progress_.send(OutputProgress::ConfigReadFailed);
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "no output configuration: " << result;
    }
    progress_.send(OutputProgress::ConfigRead);
    bool changed = true;
    OutputConfig next;
    std::optional<OutputConfig> decoded;
    if (result == Result::Success) {
        decoded = decodeOutputConfig(reply);
        if (!decoded)
            VX_LOG(sys::Logger::Error) << "output configuration of " << reply.size()
                                       << " bytes, not " << OutputConfig::ReplySize;
    }
    if (decoded) {
        next = *decoded;
        const std::uint32_t before = config_.monitorPresence;
        const std::uint32_t now = decoded->monitorPresence;
        // Presence 3 followed by 2 is stored as 3, so further 2s are also held as present; it
        // takes a 0 or 1 to count as lost. The limits, flags and priority still come from the new
        // reply.
        if (before == OutputConfig::Present && now == OutputConfig::ProbablyPresent) {
            // A monitor seen present a moment ago stays present, with its EDID.
            changed = false;
            VX_LOG(sys::Logger::Debug) << monitorPresenceName(before) << " then "
                                       << monitorPresenceName(now) << ": kept present";
            next.monitorPresence = before;
            // These two fields go with the kept presence. Since false is returned, edid_ is not
            // read again and must still match edidAvailable.
            next.edidAvailable = config_.edidAvailable;
            next.configWord = config_.configWord;
        } else if (before != OutputConfig::Present && now == OutputConfig::Present) {
            progress_.send(OutputProgress::MonitorArrived);
        } else if (before == OutputConfig::Present && now != OutputConfig::Present) {
            progress_.send(OutputProgress::MonitorLost);
        }
        VX_LOG(sys::Logger::Debug)
            << connectorKindName(next.connectorKind) << " "
            << monitorPresenceName(next.monitorPresence) << " edid " << next.edidAvailable
            << " status " << next.statusFlag << " extended " << next.extendedClockSupported
            << " active " << next.active << " config " << next.configWord << " priority "
            << int{next.priority} << " clocks " << next.minPixelClock << "-" << next.maxPixelClock
            << " limits " << next.extraLimit1 << "/" << next.extraLimit2 << "/" << next.extraLimit3;
    }
    config_ = next;
    return changed;
}

void OutputManagementProtocolImpl::readEdidFromAdapter() {
    // Cleared first, so that each early return below leaves an empty EDID and not the previous
    // monitor's.
    edid_ = sys::Edid();
    if (!config_.edidAvailable) {
        VX_LOG(sys::Logger::Debug) << "no EDID offered";
        return;
    }
    Message reply;
    const std::uint16_t result = request(MessageId::Edid, {output_}, reply);
    if (result != Result::Success) {
        VX_LOG(requestFailureLevel(result, sys::Logger::Error)) << "no EDID: " << result;
        return;
    }
    // A longer payload is cut to the capacity of an Edid, not refused.
    const std::size_t size = std::min(payloadSize(reply), sys::edidCapacity);
    if (size == 0) {
        VX_LOG(sys::Logger::Error) << "EDID reply of " << reply.size() << " bytes, more than "
                                   << HeaderSize << " expected";
        return;
    }
    // The constructor may refuse the bytes by throwing; the assignment then does not happen and
    // edid_ stays empty.
    try {
        edid_ = sys::Edid(payload(reply), size);
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Error) << "EDID of " << size << " bytes refused: " << error.what();
    }
}

OutputConfig OutputManagementProtocolImpl::getOutputConfig() {
    makeFresh();
    // makeFresh() has released the lock by now, so it is taken again for the copy. A plug event in
    // between is picked up by the next call.
    sys::ScopedLock lock(cacheLock_);
    return config_;
}

bool OutputManagementProtocolImpl::readEdid(sys::Edid& edid) {
    makeFresh();
    bool offered = false;
    {
        // Both values are copied under one lock so that they stem from the same read; validity is
        // then checked on the caller's copy without holding up others.
        sys::ScopedLock lock(cacheLock_);
        edid = edid_;
        offered = config_.edidAvailable;
    }
    return sys::Edid::isValid(edid.bytes()) || !offered;
}

bool OutputManagementProtocolImpl::getStatusFlag() {
    makeFresh();
    sys::ScopedLock lock(cacheLock_);
    return config_.statusFlag;
}

void OutputManagementProtocolImpl::refresh() {
    // If another thread is already reading, its read has lowered the mark; raising it here makes
    // makeFresh() wait for that read and then do a new one.
    stale_ = true;
    makeFresh();
}

bool OutputManagementProtocolImpl::setOutputAssignment(std::uint8_t head) {
    VX_LOG(sys::Logger::Debug) << "assigning head " << int{head};
    Message reply;
    const std::uint16_t result = request(MessageId::SetOutputAssignment, {output_, head}, reply);
    if (result != Result::Success)
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "assignment of head " << int{head} << " failed: " << result;
    return result == Result::Success;
}

bool OutputManagementProtocolImpl::setOutputConfig(std::uint32_t value) {
    VX_LOG(sys::Logger::Debug) << "output config " << value;
    Message reply;
    const std::uint16_t result =
        request(MessageId::SetOutputConfig,
                {output_, static_cast<std::uint8_t>(value == 1 ? 3 : 0)}, reply);
    if (result != Result::Success) {
        // Besides the return value, the outcome goes to the progress listener, which the other
        // setters do not do.
        progress_.send(OutputProgress::OutputConfigFailed);
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "output config " << value << " failed: " << result;
        return false;
    }
    progress_.send(OutputProgress::OutputConfigSet);
    return true;
}

std::uint16_t OutputManagementProtocolImpl::getPanelProperty(std::uint32_t property,
                                                             std::uint32_t& value) {
    // The payload is the property number alone; unlike most requests here it does not name the
    // output.
    std::vector<std::uint8_t> bytes(4);
    writeU32(bytes.data(), property);
    Message reply;
    const std::uint16_t result = request(MessageId::GetPanelProperty, bytes, reply);
    if (result != Result::Success) {
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "panel property " << property << " failed: " << result;
        return result;
    }
    if (payloadSize(reply) < 4) {
        // A reply too short to hold the value must not pass for success with the old value.
        VX_LOG(sys::Logger::Error) << "panel property " << property << " reply has "
                                   << payloadSize(reply) << " bytes, not 4";
        return Result::NoReply;
    }
    value = readU32(payload(reply));
    return result;
}

bool OutputManagementProtocolImpl::setPanelProperty(std::uint32_t property, std::uint32_t value) {
    // Property in bytes 0 to 3, value in bytes 4 to 7, again without the output number.
    std::vector<std::uint8_t> bytes(8);
    writeU32(bytes.data(), property);
    writeU32(bytes.data() + 4, value);
    Message reply;
    const std::uint16_t result = request(MessageId::SetPanelProperty, bytes, reply);
    if (result != Result::Success)
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "panel property " << property << " = " << value << " failed: " << result;
    return result == Result::Success;
}

std::uint16_t OutputManagementProtocolImpl::enableOutputPlug(bool enable) {
    Message reply;
    const std::uint16_t result = request(
        MessageId::EnableOutputPlug, {output_, static_cast<std::uint8_t>(enable ? 1 : 0)}, reply);
    if (result != Result::Success)
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "plug events " << (enable ? "on" : "off") << " failed: " << result;
    return result;
}

bool OutputManagementProtocolImpl::setOutputActive(bool active) {
    VX_LOG(sys::Logger::Debug) << "active " << active;
    Message reply;
    // Here 1 means active, the reverse of the flag bit in the configuration reply. The cached
    // active field keeps its last read value until the cache is read again.
    const std::uint16_t result = request(
        MessageId::SetOutputActive, {output_, static_cast<std::uint8_t>(active ? 1 : 0)}, reply);
    if (result != Result::Success)
        VX_LOG(requestFailureLevel(result, sys::Logger::Error))
            << "activation " << active << " failed: " << result;
    return result == Result::Success;
}

bool OutputManagementProtocolImpl::setLinkLimits(std::uint8_t a, std::uint8_t b, std::uint8_t c,
                                                 std::uint8_t d) {
    VX_LOG(sys::Logger::Debug) << "link limits " << int{a} << " " << int{b} << " " << int{c} << " "
                               << int{d};
    Message reply;
    const std::uint16_t result = request(MessageId::SetLinkLimits, {output_, a, b, c, d}, reply);
    if (result != Result::Success)
        VX_LOG(requestFailureLevel(result, sys::Logger::Error)) << "link limits failed: " << result;
    return result == Result::Success;
}

bool OutputManagementProtocolImpl::read(std::uint8_t* buffer, std::size_t capacity) {
    Message reply;
    const std::uint16_t result = request(MessageId::GetDdc, {output_}, reply);
    // An empty payload is refused here because the count byte is read next, and the subtraction
    // after it would wrap around at zero.
    if (result != Result::Success || payloadSize(reply) == 0) {
        VX_LOG(requestFailureLevel(result, sys::Logger::Warn))
            << "DDC read failed: " << result << ", " << payloadSize(reply) << " payload bytes";
        return false;
    }
    // The first payload byte counts the data bytes behind it. With a payload of 5 bytes, a count
    // of 4 is accepted and a count of 5 refused.
    const std::size_t count = payload(reply)[0];
    const std::size_t there = payloadSize(reply) - 1;
    if (count > there) {
        // The copy stays within the reply: a count past its end is refused.
        VX_LOG(sys::Logger::Warn) << "DDC reply counts " << count << " bytes but holds " << there;
        return false;
    }
    if (capacity < count) {
        VX_LOG(sys::Logger::Warn) << "DDC buffer of " << capacity << " bytes, " << count
                                  << " received";
        return false;
    }
    // A count of 0 is a success that leaves the buffer alone; skipping the copy also spares memcpy
    // a null buffer. The caller is not told the count, and bytes past it keep their old contents.
    if (count > 0)
        std::memcpy(buffer, payload(reply) + 1, count);
    return true;
}

bool OutputManagementProtocolImpl::write(const std::uint8_t* data, std::size_t length) {
    // Checked before the length is narrowed to one byte and before the copy into the fixed-size
    // payload.
    if (length > MaximumDdcWrite) {
        VX_LOG(sys::Logger::Warn) << "DDC write of " << length << " bytes refused (at most "
                                  << MaximumDdcWrite << ")";
        return false;
    }
    // The payload has the same size for every write, with the unused tail zero; the length byte
    // tells how much counts. Three data bytes give a length of 3, data in bytes 2 to 4 and zeros
    // after them.
    std::vector<std::uint8_t> bytes(2 + MaximumDdcWrite, 0);
    bytes[0] = output_;
    bytes[1] = static_cast<std::uint8_t>(length);
    if (length > 0)
        std::memcpy(bytes.data() + 2, data, length);
    Message reply;
    const std::uint16_t result = request(MessageId::SetDdc, bytes, reply);
    if (result != Result::Success)
        VX_LOG(requestFailureLevel(result, sys::Logger::Warn)) << "DDC write failed: " << result;
    return result == Result::Success;
}

void OutputManagementProtocolImpl::onMessage(const Message& message) {
    // Plug events of all outputs share one id, so each subscribed object sees them all and keeps
    // its own. The output number follows the 2-byte length and 2-byte id, hence at least 5 bytes.
    if (message.size() < 5 || message[4] != output_)
        return;
    // Raised before notify(), so that a listener asking for the configuration gets a new read. No
    // request is made and cacheLock_ is not taken here: this runs on the channel's delivery
    // thread, and waiting for a reply would hold back other events.
    stale_ = true;
    VX_LOG(sys::Logger::Debug) << "plug event";
    notify(OutputStateChangedEvent{0});
}

std::unique_ptr<OutputManagementProtocol>
createOutputManagementProtocol(ManagementProtocolIo& channel, std::uint8_t output,
                               sys::Sender& progress, std::int32_t subscribe) {
    return std::make_unique<OutputManagementProtocolImpl>(channel, output, progress, subscribe);
}

} // namespace vx::nazo::vx3::device
