#include "tools/vxhost/SyntheticDesktop.h"

#include "tools/vxhost/FrameMarker.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vx::host {

namespace synthetic_desktop {

constexpr int MinimumWidth = 640;
constexpr int MinimumHeight = 480;
constexpr int TitleHeight = 24;
constexpr int Border = 2;
constexpr int LineHeight = 16;
constexpr int CharWidth = 8;
constexpr int ScrollPerFrame = 2;

std::uint32_t mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    value ^= value >> 16;
    return value;
}

// 0 to 255, one period over 256 steps.
const std::array<std::uint8_t, 256>& sine() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> values{};
        for (int i = 0; i < 256; ++i)
            values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
                std::lround(127.5 + 127.5 * std::sin(i * 6.283185307179586 / 256.0)));
        return values;
    }();
    return table;
}

int wave(std::uint64_t value) {
    return sine()[static_cast<std::size_t>(value & 255)];
}

// Back and forth over [0, span].
int triangle(std::uint64_t position, int span) {
    if (span <= 0)
        return 0;
    const auto period = static_cast<std::uint64_t>(2 * span);
    const int at = static_cast<int>(position % period);
    return at <= span ? at : 2 * span - at;
}

bool inside(const DesktopRect& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

DesktopRect unite(const DesktopRect& a, const DesktopRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

DesktopRect clip(const DesktopRect& rect, int width, int height) {
    return {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
            std::min(rect.bottom, height)};
}

void set(std::uint8_t (&bgr)[3], int blue, int green, int red) {
    bgr[0] = static_cast<std::uint8_t>(blue);
    bgr[1] = static_cast<std::uint8_t>(green);
    bgr[2] = static_cast<std::uint8_t>(red);
}

} // namespace synthetic_desktop

SyntheticDesktop::SyntheticDesktop(int width, int height, std::uint8_t slot)
    : width_(std::max(width, synthetic_desktop::MinimumWidth)),
      height_(std::max(height, synthetic_desktop::MinimumHeight)), slot_(slot) {}

DesktopRect SyntheticDesktop::taskbar() const {
    const int height = std::max(32, height_ / 27);
    return {0, height_ - height, width_, height_};
}

DesktopRect SyntheticDesktop::markerArea() const {
    const DesktopRect bar = taskbar();
    const int left = width_ - FrameMarkerWidth - 8;
    const int top = bar.top + (bar.height() - FrameMarkerCell) / 2;
    return {left, top, left + FrameMarkerWidth, top + FrameMarkerCell};
}

DesktopRect SyntheticDesktop::textArea() const {
    // The window's body: its frame and title stay put.
    return {width_ / 20 + synthetic_desktop::Border, height_ / 12 + synthetic_desktop::TitleHeight,
            width_ * 9 / 20 - synthetic_desktop::Border,
            height_ * 3 / 5 - synthetic_desktop::Border};
}

DesktopRect SyntheticDesktop::videoArea() const {
    return {width_ * 11 / 20, height_ / 10, width_ * 19 / 20, height_ * 9 / 20};
}

SyntheticDesktop::Window SyntheticDesktop::dragged(int which, std::uint64_t frame) const {
    using synthetic_desktop::triangle;
    const int windowWidth = which == 0 ? width_ * 3 / 10 : width_ * 2 / 9;
    const int windowHeight = which == 0 ? height_ * 3 / 10 : height_ / 4;
    const int spanX = width_ - windowWidth;
    const int spanY = taskbar().top - windowHeight;
    const int x = which == 0 ? triangle(frame * 7 + 40, spanX) : triangle(frame * 4 + 900, spanX);
    const int y = which == 0 ? triangle(frame * 5 + 60, spanY) : triangle(frame * 6 + 300, spanY);
    return {{x, y, x + windowWidth, y + windowHeight}, which == 0 ? 0x2B5797u : 0x9F3A24u};
}

std::vector<DesktopRect> SyntheticDesktop::damage(std::uint64_t frame) const {
    using synthetic_desktop::unite;
    if (frame == 0)
        return {{0, 0, width_, height_}};
    std::vector<DesktopRect> rects{textArea(), videoArea()};
    for (int which = 0; which < 2; ++which)
        rects.push_back(unite(dragged(which, frame - 1).rect, dragged(which, frame).rect));
    rects.push_back(markerArea());
    for (DesktopRect& rect : rects)
        rect = synthetic_desktop::clip(rect, width_, height_);
    return rects;
}

void SyntheticDesktop::wallpaper(int x, int y, std::uint8_t (&bgr)[3]) const {
    synthetic_desktop::set(bgr, 90 + y * 80 / height_, 60 + x * 60 / width_,
                           40 + (x + y) * 30 / (width_ + height_));
}

void SyntheticDesktop::text(std::uint64_t frame, int x, int y, std::uint8_t (&bgr)[3]) const {
    using namespace synthetic_desktop;
    const DesktopRect area = textArea();
    const std::uint64_t row = static_cast<std::uint64_t>(y - area.top) + frame * ScrollPerFrame;
    const auto line = static_cast<std::uint32_t>(row / LineHeight);
    const int inLine = static_cast<int>(row % LineHeight);
    const int column = (x - area.left) / CharWidth;
    const int inChar = (x - area.left) % CharWidth;
    const std::uint32_t lineHash = mix(line * 2654435761u);
    const int length = 8 + static_cast<int>(lineHash % 64);
    const std::uint32_t character = mix(lineHash ^ static_cast<std::uint32_t>(column) * 40503u);
    const bool space = column >= length || character % 7 == 0;
    bool ink = false;
    if (!space && inChar >= 1 && inChar <= 5 && inLine >= 4 && inLine <= 10) {
        const int bit = (inLine - 4) * 5 + (inChar - 1);
        ink = ((character >> (bit % 32)) & 1) != 0;
    }
    if (ink)
        set(bgr, 40, 40, 40);
    else
        set(bgr, 250, 250, 250);
}

void SyntheticDesktop::video(std::uint64_t frame, int x, int y, std::uint8_t (&bgr)[3]) const {
    using synthetic_desktop::wave;
    const DesktopRect area = videoArea();
    const auto u = static_cast<std::uint64_t>(x - area.left);
    const auto v = static_cast<std::uint64_t>(y - area.top);
    const int a = wave(u / 2 + frame * 3);
    const int b = wave(v / 2 + frame * 2);
    const int c = wave((u + v) / 3 + frame * 5);
    const int d = wave(u / 5 + 64 + frame);
    synthetic_desktop::set(bgr, (a + c) / 2, (b + d) / 2, (a + b + c) / 3);
}

void SyntheticDesktop::window(const Window& window, int x, int y, std::uint8_t (&bgr)[3]) const {
    using namespace synthetic_desktop;
    const DesktopRect& r = window.rect;
    if (x < r.left + Border || x >= r.right - Border || y < r.top + Border ||
        y >= r.bottom - Border) {
        set(bgr, 30, 30, 30);
    } else if (y < r.top + TitleHeight) {
        set(bgr, static_cast<int>(window.colour & 0xFF),
            static_cast<int>((window.colour >> 8) & 0xFF), static_cast<int>(window.colour >> 16));
    } else if ((y - r.top) % 32 == 0 || (x - r.left) % 160 == 100) {
        set(bgr, 180, 180, 180);
    } else {
        set(bgr, 225, 228, 230);
    }
}

void SyntheticDesktop::pixel(std::uint64_t frame, int x, int y, std::uint8_t (&bgr)[3]) const {
    using synthetic_desktop::inside;
    const DesktopRect bar = taskbar();
    if (inside(bar, x, y)) {
        const DesktopRect marker = markerArea();
        if (inside(marker, x, y)) {
            const FrameMark mark{slot_, static_cast<std::uint32_t>(frame & 0xFFFFFF)};
            const int level = frameMarkerBit(mark, (x - marker.left) / FrameMarkerCell) ? 255 : 0;
            synthetic_desktop::set(bgr, level, level, level);
        } else {
            synthetic_desktop::set(bgr, 48, 40, 32);
        }
        return;
    }
    for (int which = 1; which >= 0; --which) {
        const Window moved = dragged(which, frame);
        if (inside(moved.rect, x, y)) {
            window(moved, x, y, bgr);
            return;
        }
    }
    if (inside(videoArea(), x, y)) {
        video(frame, x, y, bgr);
        return;
    }
    const DesktopRect body = textArea();
    const Window frameOfText{
        {body.left - synthetic_desktop::Border, body.top - synthetic_desktop::TitleHeight,
         body.right + synthetic_desktop::Border, body.bottom + synthetic_desktop::Border},
        0x3C6E3Cu};
    if (inside(body, x, y)) {
        text(frame, x, y, bgr);
        return;
    }
    if (inside(frameOfText.rect, x, y)) {
        window(frameOfText, x, y, bgr);
        return;
    }
    wallpaper(x, y, bgr);
}

void SyntheticDesktop::paint(std::uint64_t frame, const std::vector<DesktopRect>& rects,
                             std::uint8_t* pixels, std::ptrdiff_t pitch) const {
    for (const DesktopRect& wanted : rects) {
        const DesktopRect rect = synthetic_desktop::clip(wanted, width_, height_);
        for (int y = rect.top; y < rect.bottom; ++y) {
            std::uint8_t* row = pixels + y * pitch;
            for (int x = rect.left; x < rect.right; ++x) {
                std::uint8_t bgr[3];
                pixel(frame, x, y, bgr);
                std::uint8_t* at = row + static_cast<std::ptrdiff_t>(x) * 4;
                at[0] = bgr[0];
                at[1] = bgr[1];
                at[2] = bgr[2];
                at[3] = 0;
            }
        }
    }
}

} // namespace vx::host
