/*
 * Turns operations on one display head into management messages for the adapter and reads back
 * their results. An operation has the channel size and zero a request, writes the head number as
 * the first payload byte, fills in the rest and blocks until the reply or a failure result comes.
 * Failures are logged and returned as false or as a fallback state. Short byte payloads share one
 * helper, while the mode, cursor data and frame flip requests lay out their own. The page layout
 * is shared between threads under a lock: replacing it sends nothing, and the next mode set
 * derives its stride and line count from it.
 */
#include "core/device/protocol/HeadManagementProtocolImpl.h"

#include "core/encoder/blocks/DmaFormat.h"

#include <algorithm>

namespace vx::nazo::vx3::device {

namespace head_protocol {
constexpr std::uint32_t ModeConstant = 0x00FF0080;
constexpr std::uint32_t FixedStride = 0x4000;
constexpr std::size_t VideoModePayload = 48;
} // namespace head_protocol

// The division rounds up to whole blocks of 128, and even an exact multiple gains one more block.
// For 1366, 1493 / 128 is 11, giving 1408 + 128 = 1536; 1920 gives 2048.
std::uint32_t lineStride(std::uint32_t width) {
    return (width + 127) / 128 * 128 + 128;
}

std::uint16_t frameBufferLines(const PageLayoutParameters& layout, std::uint32_t bytesPerPixel,
                               std::uint32_t stride) {
    const std::uint32_t bytes = layout.pageCount * layout.pageSize;
    const std::uint32_t lineBytes = (bytesPerPixel * stride) % 65536;
    // Guards the division below. At 4 bytes per pixel, a stride of 2048 makes lines of 8192 bytes,
    // so 16 MiB of pages hold 2048 lines; a stride of 16384 makes 65536, whose remainder is 0.
    if (lineBytes == 0)
        return 0;
    return static_cast<std::uint16_t>(bytes / lineBytes);
}

HeadManagementProtocolImpl::HeadManagementProtocolImpl(ManagementProtocolIo& channel,
                                                       std::uint8_t head,
                                                       const PageLayoutParameters& layout)
    : sys::Logger::Logged("HeadManagementProtocol", "Head " + std::to_string(head)),
      channel_(channel), head_(head), layout_(layout) {}

// Returns the raw result so that callers decide what failure means to them. The reply is dropped
// here, so a request whose answer carries a payload has to call the channel itself, as
// getLatestFrameFlip does.
std::uint16_t HeadManagementProtocolImpl::send(const Message& request, const char* what) {
    Message reply;
    const std::uint16_t result = channel_.sendAndWait(request, reply);
    if (result != Result::Success)
        VX_LOG(requestFailureLevel(result, sys::Logger::Warn)) << what << " failed: " << result;
    return result;
}

// Frames a request whose payload is the head number followed by the given bytes. The one added to
// the size is the head's byte; without it the copy would run past the end of the request.
bool HeadManagementProtocolImpl::simple(std::uint16_t id, std::vector<std::uint8_t> payloadBytes,
                                        const char* what) {
    Message request;
    channel_.buildRequest(id, static_cast<std::uint16_t>(payloadBytes.size() + 1), request);
    request[HeaderSize] = head_;
    std::copy(payloadBytes.begin(), payloadBytes.end(), request.begin() + HeaderSize + 1);
    return send(request, what) == Result::Success;
}

bool HeadManagementProtocolImpl::setVideoMode(const sys::VideoTiming& timing, std::uint16_t flags,
                                              std::uint8_t dmaFormat, std::uint32_t value) {
    const bool clearing = (flags & ModeFlags::Clear) != 0;
    VX_LOG(sys::Logger::Info) << (clearing ? "clearing mode " : "setting mode ")
                              << timing.horizontal.active << "x" << timing.vertical.active << "@"
                              << timing.refreshRate();
    std::uint16_t modeFlags = flags;
    // The sync bits are added, not or-ed, so the flags must arrive without them. 0x0400 with both
    // syncs negative becomes 0x0700.
    if (timing.horizontal.syncNegative != 0)
        modeFlags = static_cast<std::uint16_t>(modeFlags + ModeFlags::HorizontalSyncNegative);
    if (timing.vertical.syncNegative != 0)
        modeFlags = static_cast<std::uint16_t>(modeFlags + ModeFlags::VerticalSyncNegative);

    // Before the request is built, so that an unknown format sends nothing.
    const std::uint32_t bytesPerPixel =
        clearing ? 0 : static_cast<std::uint32_t>(encoder::dmaBytesPerPixel(dmaFormat));

    Message request;
    channel_.buildRequest(MessageId::SetVideoMode, head_protocol::VideoModePayload, request);
    // Valid only once buildRequest has sized the buffer. The bytes not written below stay zero,
    // which is how a clearing request carries nothing but the head and the flags.
    std::uint8_t* p = request.data() + HeaderSize;
    p[0] = head_;
    writeU16(p + 20, modeFlags);
    if (!clearing) {
        const auto& h = timing.horizontal;
        const auto& v = timing.vertical;
        p[1] = dmaFormat;
        writeU16(p + 2, static_cast<std::uint16_t>(timing.pixelClock / 10));
        writeU16(p + 4, h.active);
        // Blanking is sent as the total less the active part: 2200 total with 1920 active gives
        // 280. The vertical fields follow the same pattern.
        writeU16(p + 6, static_cast<std::uint16_t>(h.total - h.active));
        writeU16(p + 8, static_cast<std::uint16_t>(h.frontPorch));
        writeU16(p + 10, h.syncWidth);
        writeU16(p + 12, v.active);
        writeU16(p + 14, static_cast<std::uint16_t>(v.total - v.active));
        writeU16(p + 16, static_cast<std::uint16_t>(v.frontPorch));
        writeU16(p + 18, v.syncWidth);
        writeU16(p + 22, static_cast<std::uint16_t>(timing.refreshRate()));

        // One copy taken under the lock, so page count, page size and pitch alignment belong to
        // the same layout even if setLayout runs meanwhile.
        const PageLayoutParameters pages = layout();
        std::uint32_t stride = lineStride(h.active);
        std::uint32_t lines = 0;
        // A non-zero pitch alignment fixes the stride at 16384 whatever the width or pixel size,
        // and the lines are counted in that unit: 64 MiB of pages give 4096.
        if (pages.pitchAlignment != 0) {
            stride = head_protocol::FixedStride;
            lines = (pages.pageCount * pages.pageSize / head_protocol::FixedStride) % 65536;
        } else {
            lines = frameBufferLines(pages, bytesPerPixel, stride);
            if ((bytesPerPixel * stride) % 65536 == 0)
                VX_LOG(sys::Logger::Warn) << "a line of " << bytesPerPixel * stride
                                          << " bytes has no 16-bit size: no line count";
        }
        // A zero count is only logged; the request still goes out with it.
        if (lines == 0)
            VX_LOG(sys::Logger::Warn) << "frame buffer line count is 0";
        writeU16(p + 24, static_cast<std::uint16_t>(stride));
        writeU16(p + 26, static_cast<std::uint16_t>(lines));
        writeU32(p + 36, head_protocol::ModeConstant);
        writeU32(p + 40, value);
        const std::uint8_t vic = timing.standardId();
        p[44] = vic;
        p[45] = sys::videoTimingFlags(vic);
        VX_LOG(sys::Logger::Debug) << "format " << int{dmaFormat} << " clock " << timing.pixelClock
                                   << " flags " << modeFlags << " stride " << stride << " lines "
                                   << lines << " value " << value << " vic " << int{vic};
    }
    return send(request, "SetVideoMode") == Result::Success;
}

bool HeadManagementProtocolImpl::setBlanking(std::uint8_t value) {
    VX_LOG(sys::Logger::Info) << (value == 1 ? "blanking" : "unblanking");
    return simple(MessageId::SetBlanking, {value}, "SetBlanking");
}

bool HeadManagementProtocolImpl::setPowerSaving(std::uint8_t level) {
    VX_LOG(sys::Logger::Info) << "power saving "
                              << (level == 3   ? "off"
                                  : level == 1 ? "standby"
                                               : "other")
                              << " (" << int{level} << ")";
    return simple(MessageId::SetPowerSaving, {level}, "SetPowerSaving");
}

// Coordinates are split low byte first to match the little-endian frame: x = 300 is sent as 44,
// then 1.
bool HeadManagementProtocolImpl::setCursorPosition(std::uint16_t x, std::uint16_t y, bool visible) {
    return simple(MessageId::SetHardwareCursorPosition,
                  {static_cast<std::uint8_t>(visible ? 1 : 0), static_cast<std::uint8_t>(x),
                   static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(y),
                   static_cast<std::uint8_t>(y >> 8)},
                  "SetHardwareCursorPosition");
}

bool HeadManagementProtocolImpl::setCursorFormat(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return simple(MessageId::SetHardwareCursorFormat, {a, b, c}, "SetHardwareCursorFormat");
}

// Each piece carries its own target offset, so 4500 bytes at offset 0 go out as 2000, 2000 and 500
// bytes at 0, 2000 and 4000. Pieces accepted before a failure are not undone. Empty data sends
// nothing and returns true.
bool HeadManagementProtocolImpl::setCursorData(std::uint16_t offset,
                                               const std::vector<std::uint8_t>& data) {
    for (std::size_t k = 0; k < data.size(); k += CursorPiece) {
        const std::size_t n = std::min(data.size() - k, CursorPiece);
        Message request;
        channel_.buildRequest(MessageId::SetHardwareCursorData, static_cast<std::uint16_t>(4 + n),
                              request);
        std::uint8_t* p = request.data() + HeaderSize;
        p[0] = head_;
        writeU16(p + 2, static_cast<std::uint16_t>(offset + k));
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(k), n, p + 4);
        if (send(request, "SetHardwareCursorData") != Result::Success)
            return false;
    }
    return true;
}

FrameFlipState HeadManagementProtocolImpl::getLatestFrameFlip() {
    VX_LOG(sys::Logger::Info) << "asking for the latest frame flip";
    Message request;
    channel_.buildRequest(MessageId::LatestFrameFlip, 1, request);
    request[HeaderSize] = head_;
    Message reply;
    const std::uint16_t result = channel_.sendAndWait(request, reply);
    if (result != Result::Success) {
        VX_LOG(requestFailureLevel(result, sys::Logger::Warn))
            << "LatestFrameFlip failed: " << result;
        FrameFlipState failed;
        failed.flipWord1 = 256;
        return failed;
    }
    // The zeroed buffer lets the fixed offsets below be read whatever the reply's length: a
    // 10-byte payload fills the fields up to flipWord4 and leaves the others 0, and bytes past 20
    // are ignored. Bytes 14 and 15 are skipped.
    std::uint8_t p[FrameFlipState::PayloadSize] = {};
    std::copy_n(payload(reply), std::min(payloadSize(reply), FrameFlipState::PayloadSize), p);
    FrameFlipState state;
    state.flipWord0 = readU16(p);
    state.flipWord1 = readU16(p + 2);
    state.flipValue2 = readU32(p + 4);
    state.flipWord4 = readU16(p + 8);
    state.flipWord5 = readU16(p + 10);
    state.flipWord6 = readU16(p + 12);
    state.flipValue8 = readU32(p + 16);
    return state;
}

void HeadManagementProtocolImpl::setLayout(const PageLayoutParameters& layout) {
    sys::ScopedLock lock(layoutLock_);
    layout_ = layout;
}

// Returns a copy, since a reference would be read after the lock is released.
PageLayoutParameters HeadManagementProtocolImpl::layout() {
    sys::ScopedLock lock(layoutLock_);
    return layout_;
}

std::unique_ptr<HeadManagementProtocol>
createHeadManagementProtocol(ManagementProtocolIo& channel, std::uint8_t head,
                             const PageLayoutParameters& layout) {
    return std::make_unique<HeadManagementProtocolImpl>(channel, head, layout);
}

} // namespace vx::nazo::vx3::device
