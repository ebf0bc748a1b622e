/*
 * Turns mode, blanking and scan-out requests into register commands for one adapter, and answers
 * its monitor and checksum queries. Register writes are queued as small commands in the drawing
 * object's first writer, the same one its flush empties, while queries and raw register access go
 * straight to the link. The constructor adopts the mode, blanking and display start the board
 * reports, and later calls keep those fields in step so that they can be sent again. Timing and
 * display-start registers are written between a 0 and a 0xFF in the latch register. Mode and
 * blanking changes also flush and then sleep, so they block the caller for tens of milliseconds.
 */
#include "core/legacy/device/NazoRawV2.h"

#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/links/NazoConn.h"
#include "core/legacy/render/DrawCommands.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/memory/LittleEndian.h"
#include "core/sys/time/StopWatchClock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace vx::nazo {

namespace {

constexpr std::int32_t rawShortReply = 7;
constexpr std::int32_t rawBadArgument = 6;
// Gets 0 before a group of registers and 0xFF after it. Writes that belong together must stay
// between the two.
constexpr std::uint8_t latchRegister = 0xFF;
constexpr std::uint8_t blankingRegister = 0x1F;
constexpr std::uint8_t displayStartRegister = 0x20;

// Sleeps in short steps until the milliseconds have passed since the start, by the performance
// counter.
void rawWaitSince(std::int64_t startTicks, std::int64_t milliseconds) {
    const auto& clock = sys::StopWatchClock::instance();
    for (;;) {
        // Multiplying before dividing keeps the fraction of a second, and the maximum guards
        // against a tick rate of zero.
        const std::int64_t elapsed =
            (clock.now() - startTicks) * 1000 / std::max<std::int64_t>(clock.ticksPerSecond(), 1);
        if (elapsed >= milliseconds)
            return;
        // Sleeps at most 5 ms and then measures again, so a 15 ms wait takes at least three steps
        // and never ends early.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<std::int64_t>(milliseconds - elapsed, 5)));
    }
}

// The board's value for a blanking mode: TempPowerOff (6) is sent as PowerOff (7), while None,
// NotSet and unknown values become 0.
std::uint8_t blankingCode(BlankingMode mode) {
    switch (mode) {
    case 1:
    case 3:
    case 5:
    case 7:
        return mode;
    case 6:
        return 7;
    default:
        return 0;
    }
}

// A configuration can list several values under the same key, so the whole range is searched for
// an exact match.
bool hasVideoClock(const NazoConfiguration& configuration, std::int64_t clock) {
    const auto range = configuration.values.equal_range("VideoClock");
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == clock)
            return true;
    return false;
}

} // namespace

// Checks the 128-byte base block only: the fixed header, then that its bytes add up to 0 modulo
// 256. Extension blocks are not looked at. The length test comes first, so a short buffer is never
// read past its end.
bool edidHeaderAndChecksumValid(const std::uint8_t* edid, std::size_t length) {
    static constexpr std::uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    if (length < 128 || std::memcmp(edid, header, 8) != 0)
        return false;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 128; ++i)
        sum = static_cast<std::uint8_t>(sum + edid[i]);
    return sum == 0;
}

// The logger's name is taken from the link before the link is moved into its member, because base
// classes are initialised first.
NazoRawV2::NazoRawV2(std::unique_ptr<NazoConn> link)
    : Logged("NazoRawV2", sys::Identity::fullNameOf(link.get())), link_(std::move(link)) {
    std::uint8_t descriptor[deviceDescriptorSize] = {};
    const std::uint8_t request = 0;
    const std::size_t got = link_->query(&request, 1, descriptor, sizeof descriptor);
    if (got < deviceDescriptorSize) {
        VX_LOG(sys::Logger::Error) << "the device descriptor is " << got << " bytes, not 30";
        throw sys::ErrorCodeException(rawShortReply);
    }
    currentMode_ = decodeDescriptorMode(descriptor);
    blankingMode_ = descriptorBlanking(descriptor);
    const std::int32_t hA = currentMode_.horizontal.active;
    const std::int32_t vA = currentMode_.vertical.active;
    const std::int32_t frame = (vA * hA * 2 + 0x1FFFF) / 0x20000 * 0x20000;
    // Strides are in bytes: two per pixel for the 16-bit plane, one for the 8-bit plane. A width
    // of 1920 gives 3840 and 1920.
    displayStart_[1] = 2 * hA;
    displayStart_[3] = hA;
    if (descriptor[23] != 0) {
        displayStart_[0] = frame;
        displayStart_[2] = 5 * frame / 3;
    } else {
        displayStart_[0] = 0;
        displayStart_[2] = 2 * frame / 3;
    }
    link_->readCapabilities(capabilities_);
    memorySize_ = capabilities_.videoRamEnd - capabilities_.videoRamStart;
    drawing_ = std::make_unique<NazoDrawing>(*link_, capabilities_);
    // Only the drawing object is told. The board reported this state itself, so no register is
    // sent.
    drawing_->setBlankingMode(blankingMode_);
    if (drawing_->twoChannels()) {
        // Both channels start from a frame boundary.
        endOfFrameMarker();
        drawing_->writer0().flush();
    }
}

NazoRawV2::~NazoRawV2() {
    // The drawing object was built on the link, so it goes first, while the link still exists.
    drawing_.reset();
    link_.reset();
}

// Queues one four-byte register write and does not flush. Callers that need it on the board at
// once must flush themselves.
void NazoRawV2::putRegister(std::uint8_t reg, std::uint8_t value) {
    NazoWriter& writer = drawing_->writer0();
    std::uint8_t* p = writer.reserve();
    p[0] = commandStart;
    p[1] = opRegisterWrite;
    p[2] = reg;
    p[3] = value;
    writer.commit(4);
}

void NazoRawV2::endOfFrameMarker() {
    NazoWriter& writer = drawing_->writer0();
    std::uint8_t* p = writer.reserve();
    p[0] = commandStart;
    p[1] = opEndOfFrame;
    writer.commit(2);
}

bool NazoRawV2::isModeSupported(const sys::VideoMode& m) {
    const std::int64_t hA = m.horizontal.active;
    const std::int64_t vA = m.vertical.active;
    const auto refuse = [this](const char* why) {
        VX_LOG(sys::Logger::Info) << "mode refused: " << why;
        return false;
    };
    if (m.bitsPerPixel != 16 && m.bitsPerPixel != 24)
        return refuse("depth is neither 16 nor 24");
    // Bytes per frame, computed in 64 bits: 1920 x 1080 at 24 bits is 259,200 x 24 = 6,220,800.
    const std::int64_t frame = (hA * vA / 8) * m.bitsPerPixel;
    if (frame > memorySize_)
        return refuse("frame larger than video memory");
    const std::int64_t refresh = m.refreshRate();
    const NazoCapabilities& c = capabilities_;
    if (hA > c.maxWidth)
        return refuse("too wide");
    if (vA > c.maxHeight)
        return refuse("too high");
    if (hA * vA > c.maxArea)
        return refuse("too many pixels");
    if (refresh > c.refreshLimit)
        return refuse("refresh above the limit");
    // In 64 bits: a bandwidth of 2048 MiB/s or more overflows 32.
    if (refresh * frame > std::int64_t{c.ramBandwidth} << 20)
        return refuse("memory bandwidth exceeded");
    // The mode's clock is in kHz and the limits are in Hz: 148,500 becomes 148,500,000.
    const std::int64_t clockHz = std::int64_t{m.pixelClock} * 1000;
    if (clockHz > c.maxPixelClock)
        return refuse("pixel clock above the maximum");
    if (clockHz < c.minPixelClock)
        return refuse("pixel clock below the minimum");
    const std::vector<NazoConfiguration> list = link_->configurations();
    // A link that lists no configurations puts no further limit on the clock. Otherwise one of
    // them must list it exactly.
    if (list.empty())
        return true;
    for (const NazoConfiguration& configuration : list)
        if (hasVideoClock(configuration, m.pixelClock))
            return true;
    return refuse("no configuration has the pixel clock");
}

// Leaves the link alone when it already runs at the wanted clock. Otherwise it prefers a
// configuration listing clock 0, then one listing the exact clock, and throws if there is neither.
// The throw comes before setMode has written any timing register, so the current mode stays as it
// was.
void NazoRawV2::selectClock(const sys::VideoMode& m) {
    const std::int32_t current = link_->videoClock(-1);
    if (current != -1 && current == static_cast<std::int32_t>(m.pixelClock))
        return;
    const std::vector<NazoConfiguration> list = link_->configurations();
    bool found = false;
    for (const NazoConfiguration& configuration : list) {
        if (!hasVideoClock(configuration, 0))
            continue;
        found = true;
        if (current != 0) {
            link_->selectConfiguration(configuration.index);
            link_->videoClock(0);
        }
    }
    if (found)
        return;
    for (const NazoConfiguration& configuration : list) {
        if (!hasVideoClock(configuration, m.pixelClock))
            continue;
        link_->selectConfiguration(configuration.index);
        link_->videoClock(static_cast<std::int32_t>(m.pixelClock));
        // Blanking and display start are sent again from the stored fields, so that the board
        // agrees with them after the switch.
        setBlankingMode(blankingMode_);
        setDisplayStart(displayStart_);
        return;
    }
    throw sys::InternalError("Failed to find valid configuration for device in setMode", 0);
}

void NazoRawV2::setMode(const sys::VideoMode& m) {
    if (link_->hasConfigurableClock(static_cast<std::int32_t>(m.pixelClock)))
        selectClock(m);
    std::uint8_t block[100];
    // Bytes the encoded timing does not cover keep this filler. The timing must fit in the 100
    // bytes, as the copy has no bound of its own.
    std::memset(block, 0xCD, sizeof block);
    const auto timing = encodeTimingBlock(m, capabilities_.modeRegisterSize);
    std::copy(timing.begin(), timing.end(), block);
    if (capabilities_.syncPulsePolarity688) {
        // These boards get bits 2 and 3 of register 0 cleared, and negative sync is expressed by
        // exchanging two 16-bit fields instead. Swapping 11 with 13 and 12 with 14 moves whole
        // fields and keeps the byte order within each.
        block[0] &= static_cast<std::uint8_t>(~0x0C);
        if (m.horizontal.syncNegative) {
            std::swap(block[11], block[13]);
            std::swap(block[12], block[14]);
        }
        if (m.vertical.syncNegative) {
            std::swap(block[19], block[21]);
            std::swap(block[20], block[22]);
        }
    }
    if (capabilities_.bigEndianFrequency)
        std::swap(block[27], block[28]);
    // Sends the drawing queued for the old mode before the timing registers change.
    flush(true, true);
    rawWaitSince(sys::StopWatchClock::instance().now(), 15);
    putRegister(latchRegister, 0);
    for (std::uint8_t reg = 0; reg < timingBlockSize; ++reg)
        putRegister(reg, block[reg]);
    if (capabilities_.aviInfoframe) {
        const std::uint8_t id = m.standardId();
        VX_LOG(sys::Logger::Info) << "standard timing id " << static_cast<int>(id);
        putRegister(0x81, sys::videoTimingFlags(id));
        putRegister(0x83, id);
    }
    putRegister(latchRegister, 0xFF);
    flush(true, true);
    // Recorded last, so an exception on the way leaves the previous mode in the field.
    currentMode_ = m;
}

// A blanked board whose link is still busy may have missed the blanking: it is sent again.
bool NazoRawV2::flush(bool sync, bool endOfFrame) {
    // Resending goes through setBlankingMode, which adds its own flushes and a wait of at least 30
    // ms.
    if (blankingMode_ != 0 && !drawing_->writer0().isIdle())
        setBlankingMode(blankingMode_);
    return drawing_->flush(sync, endOfFrame);
}

std::uint32_t NazoRawV2::frameChecksum(std::int32_t width, std::int32_t height,
                                       const std::uint8_t* plane16, std::int32_t,
                                       const std::uint8_t* plane8, std::int32_t) const {
    std::uint32_t sum = 0;
    // A negative width or height counts as zero and gives a checksum of 0.
    const std::int64_t count = std::int64_t{std::max(width, 0)} * std::max(height, 0);
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint16_t p16 = 0;
        std::memcpy(&p16, plane16 + 2 * i, 2);
        const std::uint32_t p8 = plane8[i];
        // The 16-bit plane holds the high 5, 6 and 5 bits of red, green and blue, the 8-bit plane
        // the low 3, 2 and 3. For example, 0x11AA with 0x46 gives red 0x12, green 0x34 and blue
        // 0x56.
        const std::uint32_t r = (std::uint32_t{p16} >> 11) << 3 | p8 >> 5;
        const std::uint32_t g = ((std::uint32_t{p16} >> 5) & 0x3F) << 2 | ((p8 >> 3) & 3);
        const std::uint32_t b = (std::uint32_t{p16} & 0x1F) << 3 | (p8 & 7);
        sum ^= r << 16 | g << 8 | b;
    }
    return sum;
}

void NazoRawV2::setBlankingMode(BlankingMode b) {
    if (b == 0)
        endOfFrameMarker();
    // Calls the drawing object directly: this class's own flush can call setBlankingMode, so using
    // it here could recurse.
    drawing_->flush(true, false);
    rawWaitSince(sys::StopWatchClock::instance().now(), 30);
    putRegister(blankingRegister, blankingCode(b));
    putRegister(latchRegister, 0xFF);
    endOfFrameMarker();
    // Blanking is pushed out at once. For mode 0 the commands are left queued for a later flush.
    if (b != 0)
        drawing_->flush(true, false);
    blankingMode_ = b;
    drawing_->setBlankingMode(b);
}

bool NazoRawV2::monitorSenseBit() {
    const std::uint8_t request = 6;
    std::uint8_t reply[4] = {};
    if (link_->query(&request, 1, reply, sizeof reply) < 4)
        return false;
    const std::uint32_t word = sys::readU32(reply);
    // Bit 20 of the little-endian word is bit 4 of the third reply byte. A short reply has already
    // counted as false.
    return (word >> 20) & 1;
}

bool NazoRawV2::readEdid(EdidBuffer& out) {
    std::vector<std::uint8_t> edid;
    try {
        edid = link_->readEdid();
    } catch (const std::exception& e) {
        VX_LOG(sys::Logger::Error) << "EDID read failed: " << e.what();
        return false;
    }
    if (edid.empty() || edid.size() > sizeof out.bytes) {
        VX_LOG(sys::Logger::Info) << "no usable EDID (" << edid.size() << " bytes)";
        return false;
    }
    // The bytes are handed over even when validation fails, so false can come with a filled
    // buffer. After a failed, empty or oversized read the buffer is untouched.
    out.length = static_cast<std::int32_t>(edid.size());
    std::memcpy(out.bytes, edid.data(), edid.size());
    const bool valid = edidHeaderAndChecksumValid(edid.data(), edid.size());
    VX_LOG(sys::Logger::Info) << "EDID of " << edid.size() << " bytes, "
                              << (valid ? "valid" : "invalid");
    return valid;
}

bool NazoRawV2::readMonitorByte(std::uint8_t& value) {
    return link_->readMonitorByte(value);
}

std::uint32_t NazoRawV2::readChecksum(std::int32_t width) {
    if (width != 0 && width != 1)
        throw sys::ErrorCodeException(rawBadArgument);
    // Width is a selector, not a pixel count: 0 keeps 16 bits of the reply and 1 keeps 24.
    const std::uint32_t mask = width == 0 ? 0xFFFF : 0xFFFFFF;
    const std::uint8_t request[2] = {5, static_cast<std::uint8_t>(width)};
    std::uint8_t reply[4] = {};
    const std::size_t got = link_->query(request, 2, reply, sizeof reply);
    if (got != 4 && got != 2)
        throw sys::ErrorCodeException(rawShortReply);
    if (got == 2)
        VX_LOG(sys::Logger::Warn) << "checksum reply of 2 bytes";
    // The reply buffer starts zeroed, so a two-byte reply of 34 12 reads as 0x1234.
    const std::uint32_t value = sys::readU32(reply);
    return value & mask;
}

void NazoRawV2::setDisplayStart(const DisplayStart& start) {
    putRegister(latchRegister, 0);
    for (std::size_t i = 0; i < start.size(); ++i) {
        const auto value = static_cast<std::uint32_t>(start[i]);
        // Each value fills three registers, high byte first, so the four take 0x20 to 0x2B. A
        // 16-bit stride of 3840 (0x0F00) puts 0x00, 0x0F and 0x00 in 0x23 to 0x25. Bits above the
        // 24th are dropped.
        const auto reg = static_cast<std::uint8_t>(displayStartRegister + 3 * i);
        putRegister(reg, static_cast<std::uint8_t>(value >> 16));
        putRegister(static_cast<std::uint8_t>(reg + 1), static_cast<std::uint8_t>(value >> 8));
        putRegister(static_cast<std::uint8_t>(reg + 2), static_cast<std::uint8_t>(value));
    }
    putRegister(latchRegister, 0xFF);
    // Kept because selectClock sends it again after changing configuration.
    displayStart_ = start;
}

void NazoRawV2::setShadow(std::uint8_t* shadow) {
    if (shadow == shadow_)
        return;
    shadow_ = shadow;
    drawing_->setShadow(shadow);
}

void NazoRawV2::setDrawBase(std::uint32_t address16, std::uint32_t address8) {
    if (address16 == drawBase16_ && address8 == drawBase8_)
        return;
    // Passes old base minus new, so a move from 0 to 4096 is reported as -4096. The unsigned
    // subtraction wraps and the cast restores the sign. The fields must still hold the old bases
    // here.
    drawing_->baseMoved(static_cast<std::int32_t>(drawBase16_ - address16),
                        static_cast<std::int32_t>(drawBase8_ - address8));
    drawBase16_ = address16;
    drawBase8_ = address8;
}

// This and the next three go straight to the link and flush nothing, so they are not ordered with
// register commands still queued in the writer.
bool NazoRawV2::readRegisters(std::uint32_t address, std::uint8_t* buffer, std::size_t count) {
    return link_->readRegisters(address, buffer, count);
}

std::uint8_t NazoRawV2::readRegister(std::uint32_t address) {
    return link_->readRegister(address);
}

bool NazoRawV2::writeRegisters(std::uint32_t address, const std::uint8_t* data, std::size_t count) {
    return link_->writeRegisters(address, data, count);
}

void NazoRawV2::writeRegister(std::uint32_t address, std::uint8_t value) {
    link_->writeRegister(address, value);
}

} // namespace vx::nazo
