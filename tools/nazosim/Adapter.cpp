/*
 * Simulates a display adapter that is driven by framed messages. A request enters through handle,
 * which records it, lets apply change the state and fill a reply body, and queues the answer;
 * flush then hands the queue to the sink. Methods such as plug, pressButton and trace play the
 * hardware side: they change state or queue an event if the host has enabled that kind. State and
 * queue are shared under lock_, which is released before the sink is called.
 */
#include "tools/nazosim/Adapter.h"

#include <algorithm>

namespace vx::nazosim {

using namespace nazo::vx3::device;

namespace adapter_model {

// The digital and analog clock limits of every simulated output, in Hz: HDMI 2.0's 600 MHz
// carries 3840 x 2160 at 60 Hz (on an adapter with that monitor alone, which alone may use the
// extended clock).
constexpr std::uint32_t DigitalMaxClock = 600000000;
constexpr std::uint32_t DigitalMinClock = 25000000;
constexpr std::uint32_t AnalogMaxClock = 200000000;
constexpr std::uint32_t AnalogMinClock = 10000000;
// SetDdc's fixed payload has room for this many bytes after its two leading ones, hence the 34
// bytes it demands.
constexpr std::size_t MaximumDdc = 32;

} // namespace adapter_model

// The parameter is moved from first, so the head count and the outputs are taken from
// description_; this needs description_ to be declared before heads_. The 255 is no head index but
// the value SetOutputAssignment accepts for an output without a head.
Adapter::Adapter(AdapterDescription description)
    : description_(std::move(description)), heads_(description_.headCount) {
    for (const auto& output : description_.outputs)
        outputs_.push_back(OutputState{output, 255, true, false, 0, {}});
}

void Adapter::setSink(Sink sink) {
    std::lock_guard guard(lock_);
    sink_ = std::move(sink);
}

// Takes the queue and a copy of the sink under the lock, then calls the sink without it, so that
// the sink may call back into the adapter. Callers must have released lock_ first. With no sink
// set, the messages taken are dropped, not kept for a later one.
void Adapter::flush() {
    std::vector<Message> messages;
    Sink sink;
    {
        std::lock_guard guard(lock_);
        messages.swap(outgoing_);
        sink = sink_;
    }
    if (!sink)
        return;
    for (auto& message : messages)
        sink(std::move(message));
}

// Needs lock_ held, and a request whose length handle has checked. The id and the 16-bit field at
// offset 4 are copied from the request, so the host can match the answer to it.
void Adapter::answer(const Message& request, std::uint16_t status,
                     const std::vector<std::uint8_t>& body) {
    outgoing_.push_back(
        frameMessage(messageIdOf(request), readU16(request.data() + 4), status, body));
}

// Needs lock_ held. An event has no request to echo, so the 16-bit field carries its details:
// subject in the low byte, extra in the high one. Button code 3 with state 1 gives 0x0103.
void Adapter::event(std::uint16_t id, std::uint8_t subject, std::uint8_t extra) {
    outgoing_.push_back(
        frameMessage(id, static_cast<std::uint16_t>(subject | (extra << 8)), 0, {}));
}

// The reply has a fixed layout of 44 bytes, and bytes not set here stay 0. The last field starts
// at 40 and takes four bytes, so a further field needs a larger buffer.
std::vector<std::uint8_t> Adapter::deviceConfig() const {
    std::vector<std::uint8_t> p(44, 0);
    writeU32(&p[0], description_.sku);
    std::copy_n(description_.firmwareVersion, 3, &p[4]);
    p[7] = description_.compatibilityCode;
    p[8] = description_.headCount;
    p[10] = static_cast<std::uint8_t>(outputs_.size());
    p[14] = description_.chipFamily == 2 ? 1 : 0;
    writeU32(&p[16], 165000000);
    writeU16(&p[20], 1);
    p[22] = 0x07; // 16 and 24 bits in the standard set
    p[23] = 0x0F; // up to 30 bits in the SDM set
    writeU32(&p[24], adapter_model::DigitalMaxClock);
    writeU32(&p[28], description_.memorySize);
    writeU32(&p[32], description_.firmwareBuild);
    writeU16(&p[36], 3840);
    writeU16(&p[38], 2160);
    writeU32(&p[40], 3840u * 2160u);
    return p;
}

// The size follows from the last field, the chip family at offset 96.
std::vector<std::uint8_t> Adapter::capabilities() const {
    std::vector<std::uint8_t> p(97, 0);
    p[5] = description_.unitKind;
    p[8] = description_.unitCount;
    p[96] = description_.chipFamily;
    return p;
}

// The index must be in range; apply checks it before calling.
std::vector<std::uint8_t> Adapter::outputConfig(std::size_t index) const {
    const OutputState& output = outputs_[index];
    std::vector<std::uint8_t> p(48, 0);
    p[0] = output.description.connectorKind;
    // The low two bits are the presence. Bit 0x04 also demands a presence, because unplug leaves
    // the old EDID stored. A plugged, active output with an EDID gives 0x03 | 0x04 | 0x30 = 0x37,
    // and 0x77 once inactive.
    std::uint16_t flags = output.description.presence & 3;
    if (output.description.presence != 0 && !output.description.edid.empty())
        flags |= 0x04;
    flags |= 0x10 | 0x20;
    if (!output.active)
        flags |= 0x40;
    writeU16(&p[2], flags);
    p[6] = output.description.priority;
    writeU32(&p[8], adapter_model::AnalogMaxClock);
    writeU32(&p[12], adapter_model::AnalogMinClock);
    writeU32(&p[16], adapter_model::DigitalMaxClock);
    writeU32(&p[20], adapter_model::DigitalMinClock);
    return p;
}

std::vector<std::uint8_t> Adapter::headGroupConfiguration() const {
    // One group of every head and every output.
    std::vector<std::uint8_t> p(18, 0);
    // Two lists of a count and eight slots each, at 0 and at 9, make up the 18 bytes; the cap of 8
    // keeps the indexes inside them. Two heads and three outputs give 2, 0, 1 from offset 0 and 3,
    // 0, 1, 2 from offset 9.
    p[0] = static_cast<std::uint8_t>(std::min<std::size_t>(heads_.size(), 8));
    for (std::size_t i = 0; i < p[0]; ++i)
        p[1 + i] = static_cast<std::uint8_t>(i);
    p[9] = static_cast<std::uint8_t>(std::min<std::size_t>(outputs_.size(), 8));
    for (std::size_t i = 0; i < p[9]; ++i)
        p[10 + i] = static_cast<std::uint8_t>(i);
    return p;
}

// Reads up to offset 27 and indexes heads_ unchecked; apply has verified 48 bytes and the head.
// Flag 0x8000 switches the mode off but leaves the previous size and stride in place, so readers
// must test hasMode first, as visibleHeight does.
void Adapter::setVideoMode(const std::uint8_t* p) {
    HeadState& head = heads_[p[0]];
    head.modeFlags = readU16(p + 20);
    if ((head.modeFlags & 0x8000) != 0) {
        head.hasMode = false;
        return;
    }
    head.hasMode = true;
    head.dmaFormat = p[1];
    head.width = readU16(p + 4);
    head.height = readU16(p + 12);
    head.stride = readU16(p + 24);
    head.lines = readU16(p + 26);
}

// Runs with lock_ held, on the payload without its header. The body must come in empty, as GetDdc
// appends to it, and a refused request leaves it empty. Each case checks the payload size before
// it reads the bytes.
std::uint16_t Adapter::apply(std::uint16_t id, const std::uint8_t* p, std::size_t size,
                             std::vector<std::uint8_t>& body) {
    const auto needs = [size](std::size_t bytes) { return size >= bytes; };
    // The size is tested first, so that p[0] is not read from an empty payload.
    const auto headOk = [&] { return size >= 1 && p[0] < heads_.size(); };
    const auto outputOk = [&] { return size >= 1 && p[0] < outputs_.size(); };
    switch (id) {
    case MessageId::DeviceConfig:
        body = deviceConfig();
        return Status::Ok;
    case MessageId::MemoryConfiguration:
        body.assign(24, 0);
        body[7] = 1;
        writeU32(&body[8], description_.memorySize);
        return Status::Ok;
    case MessageId::EnableButtonEvent:
        if (!needs(1))
            return Status::BadRequest;
        buttonEvents_ = p[0] == 1;
        return Status::Ok;
    case MessageId::SetDebugLevel:
        if (!needs(3))
            return Status::BadRequest;
        debugLevel_ = p[2];
        return Status::Ok;
    case MessageId::GetEcoMode:
        // Bit 0 is the current switch, bit 1 the support: 2 means supported but off, 3 supported
        // and on.
        body = {
            static_cast<std::uint8_t>((ecoEnabled_ ? 1 : 0) | (description_.ecoSupported ? 2 : 0))};
        return Status::Ok;
    case MessageId::SetEcoMode:
        if (!needs(1))
            return Status::BadRequest;
        if (!description_.ecoSupported)
            return Status::Unsupported;
        ecoEnabled_ = p[0] == 1;
        return Status::Ok;
    case MessageId::EnableTraceEvents:
        if (!needs(1))
            return Status::BadRequest;
        traceEvents_ = p[0] == 1;
        return Status::Ok;
    // Hands out one text per request, oldest first, with a closing zero byte. The host can repeat
    // the request until NothingWaiting.
    case MessageId::GetTraceMessage: {
        if (traceText_.empty())
            return Status::NothingWaiting;
        const std::string text = traceText_.front();
        traceText_.pop_front();
        body.assign(text.begin(), text.end());
        body.push_back(0);
        return Status::Ok;
    }
    case MessageId::OutputConfig:
        if (!outputOk())
            return Status::NoSuchTarget;
        body = outputConfig(p[0]);
        return Status::Ok;
    case MessageId::Edid:
        if (!outputOk())
            return Status::NoSuchTarget;
        // The presence is tested as well as the EDID, since an unplugged output keeps its last
        // one.
        if (outputs_[p[0]].description.presence == 0 || outputs_[p[0]].description.edid.empty())
            return Status::NoSuchTarget;
        body = outputs_[p[0]].description.edid;
        return Status::Ok;
    case MessageId::SetVideoMode:
        if (!needs(48) || !headOk())
            return Status::BadRequest;
        setVideoMode(p);
        return Status::Ok;
    case MessageId::SetOutputAssignment:
        if (!needs(2) || !outputOk())
            return Status::NoSuchTarget;
        // 255 detaches the output from its head; any other value must be an existing head.
        if (p[1] != 255 && p[1] >= heads_.size())
            return Status::NoSuchTarget;
        outputs_[p[0]].head = p[1];
        return Status::Ok;
    case MessageId::GetDdc: {
        if (!outputOk())
            return Status::NoSuchTarget;
        const auto& ddc = outputs_[p[0]].ddc;
        body.push_back(static_cast<std::uint8_t>(ddc.size()));
        body.insert(body.end(), ddc.begin(), ddc.end());
        return Status::Ok;
    }
    case MessageId::SetDdc:
        // The payload has a fixed size and p[1] tells how many of its bytes count: with 5, the
        // bytes at offsets 2 to 6 replace the stored ones. The upper limit keeps the copy within
        // the 34 bytes checked.
        if (!needs(34) || !outputOk() || p[1] > adapter_model::MaximumDdc)
            return Status::BadRequest;
        outputs_[p[0]].ddc.assign(p + 2, p + 2 + p[1]);
        return Status::Ok;
    case MessageId::LatestFrameFlip:
        if (!headOk())
            return Status::NoSuchTarget;
        body.assign(20, 0);
        writeU16(&body[0], p[0]);
        // One counter serves all heads and advances with each request, so successive answers
        // differ.
        writeU32(&body[4], ++flips_);
        return Status::Ok;
    case MessageId::EnableOutputPlug:
        if (!needs(2) || !outputOk())
            return Status::NoSuchTarget;
        outputs_[p[0]].plugEvents = p[1] == 1;
        return Status::Ok;
    // Both requests have the same payload, head and value; the conditional expression picks the
    // field that is assigned.
    case MessageId::SetPowerSaving:
    case MessageId::SetBlanking:
        if (!needs(2) || !headOk())
            return Status::NoSuchTarget;
        (id == MessageId::SetBlanking ? heads_[p[0]].blanking : heads_[p[0]].powerSaving) = p[1];
        return Status::Ok;
    case MessageId::NazoCapabilities:
        body = capabilities();
        return Status::Ok;
    case MessageId::NazoConfiguration:
        if (!needs(5) || !headOk())
            return Status::BadRequest;
        heads_[p[0]].firstUnit = p[3];
        heads_[p[0]].unitCount = p[4];
        return Status::Ok;
    case MessageId::SetHardwareCursorData: {
        if (!needs(4) || !headOk())
            return Status::BadRequest;
        auto& cursor = heads_[p[0]].cursor;
        const std::size_t offset = readU16(p + 2);
        // Cursor data may come in pieces, each with its offset; the buffer grows to hold the piece
        // and does not shrink. A payload of 36 bytes with offset 64 carries 32 data bytes and
        // needs 96. The check for 4 bytes above keeps size - 4 from wrapping.
        if (cursor.size() < offset + size - 4)
            cursor.resize(offset + size - 4);
        std::copy(p + 4, p + size, cursor.begin() + static_cast<std::ptrdiff_t>(offset));
        return Status::Ok;
    }
    case MessageId::GetPanelProperty: {
        if (!needs(4))
            return Status::BadRequest;
        // A property that is not in the map is refused rather than reported as 0; SetPanelProperty
        // adds it or overwrites it.
        const auto found = panelProperties_.find(readU32(p));
        if (found == panelProperties_.end())
            return Status::NoSuchTarget;
        body.assign(4, 0);
        writeU32(body.data(), found->second);
        return Status::Ok;
    }
    case MessageId::SetPanelProperty:
        if (!needs(8))
            return Status::BadRequest;
        panelProperties_[readU32(p)] = readU32(p + 4);
        return Status::Ok;
    case MessageId::GetHeadGroupConfiguration:
        // Group 0 is the one group there is.
        if (!needs(1) || p[0] != 0)
            return Status::NoSuchTarget;
        body = headGroupConfiguration();
        return Status::Ok;
    case MessageId::SetOutputActive:
        if (!needs(2) || !outputOk())
            return Status::NoSuchTarget;
        outputs_[p[0]].active = p[1] == 1;
        return Status::Ok;
    case MessageId::EnableHeadGroupPlugEvent:
        if (!needs(2))
            return Status::BadRequest;
        // The switch is the second byte; the group in the first is not looked at, as a single flag
        // covers the events.
        headGroupEvents_ = p[1] == 1;
        return Status::Ok;
    case MessageId::SetOutputConfig:
        if (!needs(2) || !outputOk())
            return Status::NoSuchTarget;
        outputs_[p[0]].configuration = p[1];
        return Status::Ok;
    // The target is checked, but the limits are not kept.
    case MessageId::SetLinkLimits:
        if (!outputOk())
            return Status::NoSuchTarget;
        return Status::Ok;
    case MessageId::SetHardwareCursorFormat:
    case MessageId::SetHardwareCursorPosition:
        if (!headOk())
            return Status::NoSuchTarget;
        return Status::Ok;
    default:
        // The other ids of the request ranges are known to the firmware and need nothing.
        if (id < 128 && ((id >= 32 && id <= 49) || (id >= 64 && id <= 77)))
            return Status::Ok;
        return Status::Unsupported;
    }
}

void Adapter::handle(const Message& request) {
    {
        std::lock_guard guard(lock_);
        // The length field does not count its own two bytes: a message of 12 bytes must say 10.
        // The header size is tested first, so the field can be read. A malformed message is
        // neither recorded nor answered.
        if (request.size() < HeaderSize || messageLengthField(request) != request.size() - 2)
            return;
        // Recorded before it is applied, so requests() also lists those that were refused.
        requests_.push_back(request);
        std::vector<std::uint8_t> body;
        const std::uint16_t status =
            apply(messageIdOf(request), payload(request), payloadSize(request), body);
        answer(request, status, body);
    }
    // Outside the block, because flush takes lock_ itself.
    flush();
}

// The state changes before the events are queued, so a host that asks on receiving them sees the
// new monitor. The output's event comes before the group's; an index out of range does nothing.
void Adapter::plug(std::size_t output, std::vector<std::uint8_t> edid) {
    {
        std::lock_guard guard(lock_);
        if (output >= outputs_.size())
            return;
        outputs_[output].description.presence = 3;
        outputs_[output].description.edid = std::move(edid);
        if (outputs_[output].plugEvents)
            event(MessageId::OutputPlug, static_cast<std::uint8_t>(output), 0);
        if (headGroupEvents_)
            event(MessageId::HeadGroupEvent, 0, 0);
    }
    flush();
}

void Adapter::unplug(std::size_t output) {
    {
        std::lock_guard guard(lock_);
        if (output >= outputs_.size())
            return;
        // The EDID stays stored; outputConfig and the Edid request hide it by testing the
        // presence.
        outputs_[output].description.presence = 0;
        if (outputs_[output].plugEvents)
            event(MessageId::OutputPlug, static_cast<std::uint8_t>(output), 0);
        if (headGroupEvents_)
            event(MessageId::HeadGroupEvent, 0, 0);
    }
    flush();
}

// Changes the presence silently: no event is queued, so the host learns of it when it next asks
// for the output. Values are cut to two bits, so 7 becomes 3.
void Adapter::setPresence(std::size_t output, std::uint8_t presence) {
    std::lock_guard guard(lock_);
    if (output < outputs_.size())
        outputs_[output].description.presence = presence & 3;
}

void Adapter::pressButton(std::uint8_t code, std::uint8_t state) {
    {
        std::lock_guard guard(lock_);
        // A press while button events are disabled is lost, not kept for later.
        if (buttonEvents_)
            event(MessageId::ButtonEvent, code, state);
    }
    flush();
}

void Adapter::trace(const std::string& text) {
    {
        std::lock_guard guard(lock_);
        // The text is kept even when trace events are off; the event merely says that one is
        // waiting, and GetTraceMessage fetches it.
        traceText_.push_back(text);
        if (traceEvents_)
            event(MessageId::TraceEvent, 0, 0);
    }
    flush();
}

// Announces a change without making one: headGroupConfiguration gives the same answer as before.
void Adapter::changeHeadGroup(std::uint8_t group) {
    {
        std::lock_guard guard(lock_);
        if (headGroupEvents_)
            event(MessageId::HeadGroupEvent, group, 0);
    }
    flush();
}

// Returns a copy made under the lock, so it stays consistent while requests go on; an index out of
// range gives a default state.
HeadState Adapter::head(std::size_t index) const {
    std::lock_guard guard(lock_);
    return index < heads_.size() ? heads_[index] : HeadState{};
}

// Finds the smallest mode height among heads that match the width and are no higher than the given
// height. With a head at 1920 x 1080, a frame of 1920 x 1088 gives 1080; without a match the
// height comes back unchanged.
int Adapter::visibleHeight(int width, int height) const {
    std::lock_guard guard(lock_);
    int visible = height;
    for (const HeadState& head : heads_)
        if (head.hasMode && head.width == width && head.height <= height && head.height > 0)
            visible = std::min<int>(visible, head.height);
    return visible;
}

OutputState Adapter::output(std::size_t index) const {
    std::lock_guard guard(lock_);
    return index < outputs_.size() ? outputs_[index] : OutputState{};
}

// Copies the whole record, which grows with each well-formed request.
std::vector<Message> Adapter::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

bool Adapter::traceEventsEnabled() const {
    std::lock_guard guard(lock_);
    return traceEvents_;
}

bool Adapter::buttonEventsEnabled() const {
    std::lock_guard guard(lock_);
    return buttonEvents_;
}

std::uint8_t Adapter::debugLevel() const {
    std::lock_guard guard(lock_);
    return debugLevel_;
}

} // namespace vx::nazosim
