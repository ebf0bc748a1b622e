#pragma once
// The messages of one display head: video mode with the head's frame-buffer geometry, blanking,
// power saving, the hardware cursor, the latest frame flip; and the head's memory layout. No
// operation throws on a failed request.

#include "core/manager/PageLayoutParameters.h"
#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::device {

struct FrameFlipState {
    static constexpr std::size_t PayloadSize = 20;
    std::uint16_t flipWord0 = 0;
    std::uint16_t flipWord1 = 0;
    std::uint32_t flipValue2 = 0;
    std::uint16_t flipWord4 = 0;
    std::uint16_t flipWord5 = 0;
    std::uint16_t flipWord6 = 0;
    std::uint32_t flipValue8 = 0;
};

// Mode flag words.
namespace ModeFlags {
// Takes the head's mode away: only the head and the flags are sent.
constexpr std::uint16_t Clear = 0x8000;
constexpr std::uint16_t Standard = 0x0400;
constexpr std::uint16_t ExtendedClock = 0x0480;
constexpr std::uint16_t HorizontalSyncNegative = 0x0100;
constexpr std::uint16_t VerticalSyncNegative = 0x0200;
} // namespace ModeFlags

class HeadManagementProtocol {
public:
    virtual ~HeadManagementProtocol() = default;
    // std::runtime_error "Unknown DMA format" for a format other than 0 to 3, nothing sent.
    virtual bool setVideoMode(const sys::VideoTiming& timing, std::uint16_t flags,
                              std::uint8_t dmaFormat, std::uint32_t value) = 0;
    virtual bool setBlanking(std::uint8_t value) = 0;
    virtual bool setPowerSaving(std::uint8_t level) = 0;
    virtual bool setCursorPosition(std::uint16_t x, std::uint16_t y, bool visible) = 0;
    virtual bool setCursorFormat(std::uint8_t a, std::uint8_t b, std::uint8_t c) = 0;
    // In pieces of at most 2000 bytes; false at the first that fails (the rest are not sent).
    virtual bool setCursorData(std::uint16_t offset, const std::vector<std::uint8_t>& data) = 0;
    // On failure every field 0 except flipWord1, 256.
    virtual FrameFlipState getLatestFrameFlip() = 0;
    // Any thread; a reader never sees a half-written layout.
    virtual void setLayout(const PageLayoutParameters& layout) = 0;
    virtual PageLayoutParameters layout() = 0;
};

// The frame-buffer line stride of a mode: the width raised to a multiple of 128, plus 128.
std::uint32_t lineStride(std::uint32_t width);
// The lines of frame buffer the layout holds at that stride and pixel size: the layout's bytes
// over (bytes per pixel x stride mod 65536), mod 65536; 0 when that divisor is 0.
std::uint16_t frameBufferLines(const PageLayoutParameters& layout, std::uint32_t bytesPerPixel,
                               std::uint32_t stride);

} // namespace vx::nazo::vx3::device
