#pragma once
// A desktop that moves like a real one, for streaming through the core: a still wallpaper, a text
// window whose lines scroll, a video-like region that changes every frame, two windows dragged
// across the screen and a taskbar whose clock is a marker of the frame. Every pixel of frame n is
// a function of (x, y, n) alone, so a frame can be painted in parts, into any buffer, in any
// order, and compared later with what a display shows.
//
// Pixels are 32-bit blue, green, red, unused, as the host's surfaces hold them. Not thread-safe;
// one painter per desktop.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::host {

struct DesktopRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

class SyntheticDesktop {
public:
    // The whole desktop at that size, its marker naming the display's slot; the smallest one is
    // 640 x 480 (smaller sizes are raised to it).
    SyntheticDesktop(int width, int height, std::uint8_t slot = 0);

    int width() const { return width_; }
    int height() const { return height_; }

    // Where frame n differs from frame n - 1 (frame 0: the whole desktop), as disjoint-enough
    // rectangles inside the desktop.
    std::vector<DesktopRect> damage(std::uint64_t frame) const;

    // Paints frame n over the rectangles (clipped to the desktop) into a buffer of the desktop's
    // size with `pitch` bytes from one row to the next.
    void paint(std::uint64_t frame, const std::vector<DesktopRect>& rects, std::uint8_t* pixels,
               std::ptrdiff_t pitch) const;

    // One pixel of frame n as {blue, green, red}.
    void pixel(std::uint64_t frame, int x, int y, std::uint8_t (&bgr)[3]) const;

    // Where the taskbar clock shows the frame marker.
    DesktopRect markerArea() const;

private:
    struct Window {
        DesktopRect rect;
        std::uint32_t colour;
    };
    DesktopRect textArea() const;
    DesktopRect videoArea() const;
    DesktopRect taskbar() const;
    Window dragged(int which, std::uint64_t frame) const;
    void wallpaper(int x, int y, std::uint8_t (&bgr)[3]) const;
    void text(std::uint64_t frame, int x, int y, std::uint8_t (&bgr)[3]) const;
    void video(std::uint64_t frame, int x, int y, std::uint8_t (&bgr)[3]) const;
    void window(const Window& window, int x, int y, std::uint8_t (&bgr)[3]) const;

    int width_;
    int height_;
    std::uint8_t slot_;
};

} // namespace vx::host
