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
    DesktopRect markerArea() const { return markerAreaOf(width_, height_); }
    // The same for a desktop of that size, without making one.
    static DesktopRect markerAreaOf(int width, int height);

private:
    struct Window {
        DesktopRect rect;
        std::uint32_t colour;
    };
    // Where everything of one frame is, from the top of the stack down.
    struct Scene {
        std::uint64_t frame;
        DesktopRect bar;
        DesktopRect marker;
        Window dragged[2]; // [0] lies above [1]
        DesktopRect video;
        DesktopRect text;
        Window textWindow;
    };
    Scene scene(std::uint64_t frame) const;
    // A frame's scene for painting, with the video's levels along its columns and diagonals.
    struct Painting {
        Scene scene;
        std::vector<std::uint8_t> videoHalf;  // by column: wave(u / 2 + 3 n)
        std::vector<std::uint8_t> videoFifth; // by column: wave(u / 5 + 64 + n)
        std::vector<std::uint8_t> videoThird; // by u + v: wave((u + v) / 3 + 5 n)
    };
    Painting painting(std::uint64_t frame) const;
    DesktopRect textArea() const;
    DesktopRect videoArea() const;
    DesktopRect taskbar() const;
    Window dragged(int which, std::uint64_t frame) const;
    void wallpaper(int x, int y, std::uint8_t (&bgr)[3]) const;
    void text(const Scene& scene, int x, int y, std::uint8_t (&bgr)[3]) const;
    void video(const Scene& scene, int x, int y, std::uint8_t (&bgr)[3]) const;
    void window(const Window& window, int x, int y, std::uint8_t (&bgr)[3]) const;
    void bar(const Scene& scene, int x, int y, std::uint8_t (&bgr)[3]) const;
    void pixel(const Scene& scene, int x, int y, std::uint8_t (&bgr)[3]) const;
    // Paint one layer's part [a, b) of row y.
    void paintBar(const Scene& scene, int y, int a, int b, std::uint8_t* row) const;
    void paintWindow(const Window& window, int y, int a, int b, std::uint8_t* row) const;
    void paintVideo(const Painting& painting, int y, int a, int b, std::uint8_t* row) const;
    void paintText(const Scene& scene, int y, int a, int b, std::uint8_t* row) const;
    void paintWallpaper(int y, int a, int b, std::uint8_t* row) const;
    // Paints the row's pixels from a to b that lie below the first `level` layers.
    void paintSpan(const Painting& painting, int level, int y, int a, int b,
                   std::uint8_t* row) const;

    int width_;
    int height_;
    std::uint8_t slot_;
    // The wallpaper's levels by column, row and their sum: no division per pixel.
    std::vector<std::uint8_t> wallpaperGreen_;
    std::vector<std::uint8_t> wallpaperBlue_;
    std::vector<std::uint8_t> wallpaperRed_;
};

} // namespace vx::host
