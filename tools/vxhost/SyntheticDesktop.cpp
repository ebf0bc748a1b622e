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
      height_(std::max(height, synthetic_desktop::MinimumHeight)), slot_(slot) {
    for (int x = 0; x < width_; ++x)
        wallpaperGreen_.push_back(static_cast<std::uint8_t>(60 + x * 60 / width_));
    for (int y = 0; y < height_; ++y)
        wallpaperBlue_.push_back(static_cast<std::uint8_t>(90 + y * 80 / height_));
    for (int sum = 0; sum < width_ + height_; ++sum)
        wallpaperRed_.push_back(static_cast<std::uint8_t>(40 + sum * 30 / (width_ + height_)));
}

namespace synthetic_desktop {
DesktopRect taskbarOf(int width, int height) {
    const int barHeight = std::max(32, height / 27);
    return {0, height - barHeight, width, height};
}
} // namespace synthetic_desktop

DesktopRect SyntheticDesktop::taskbar() const {
    return synthetic_desktop::taskbarOf(width_, height_);
}

DesktopRect SyntheticDesktop::markerAreaOf(int width, int height) {
    width = std::max(width, synthetic_desktop::MinimumWidth);
    height = std::max(height, synthetic_desktop::MinimumHeight);
    const DesktopRect bar = synthetic_desktop::taskbarOf(width, height);
    const int left = width - FrameMarkerWidth - 8;
    const int top = bar.top + (bar.height() - FrameMarkerCell) / 2;
    return {left, top, left + FrameMarkerWidth, top + FrameMarkerCell};
}

DesktopRect SyntheticDesktop::textArea() const {
    // The window's body: its frame and title stay put.
    return {width_ / 20 + synthetic_desktop::Border, height_ / 12 + synthetic_desktop::TitleHeight,
            width_ * 7 / 20 - synthetic_desktop::Border, height_ / 2 - synthetic_desktop::Border};
}

DesktopRect SyntheticDesktop::videoArea() const {
    return {width_ * 11 / 20, height_ / 10, width_ * 17 / 20, height_ * 2 / 5};
}

SyntheticDesktop::Window SyntheticDesktop::dragged(int which, std::uint64_t frame) const {
    using synthetic_desktop::triangle;
    const int windowWidth = which == 0 ? width_ * 6 / 25 : width_ / 5;
    const int windowHeight = which == 0 ? height_ * 13 / 50 : height_ * 11 / 50;
    const int spanX = width_ - windowWidth;
    const int spanY = taskbar().top - windowHeight;
    const int x = which == 0 ? triangle(frame * 7 + 40, spanX) : triangle(frame * 4 + 900, spanX);
    const int y = which == 0 ? triangle(frame * 5 + 60, spanY) : triangle(frame * 6 + 300, spanY);
    return {{x, y, x + windowWidth, y + windowHeight}, which == 0 ? 0x2B5797u : 0x9F3A24u};
}

SyntheticDesktop::Scene SyntheticDesktop::scene(std::uint64_t frame) const {
    const DesktopRect body = textArea();
    const Window textWindow{
        {body.left - synthetic_desktop::Border, body.top - synthetic_desktop::TitleHeight,
         body.right + synthetic_desktop::Border, body.bottom + synthetic_desktop::Border},
        0x3C6E3Cu};
    return {frame,       taskbar(), markerArea(), {dragged(1, frame), dragged(0, frame)},
            videoArea(), body,      textWindow};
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
    bgr[0] = wallpaperBlue_[static_cast<std::size_t>(y)];
    bgr[1] = wallpaperGreen_[static_cast<std::size_t>(x)];
    bgr[2] = wallpaperRed_[static_cast<std::size_t>(x + y)];
}

void SyntheticDesktop::text(const Scene& scene, int x, int y, std::uint8_t (&bgr)[3]) const {
    using namespace synthetic_desktop;
    const DesktopRect& area = scene.text;
    const std::uint64_t row =
        static_cast<std::uint64_t>(y - area.top) + scene.frame * ScrollPerFrame;
    const auto line = static_cast<std::uint32_t>(row / LineHeight);
    const int inLine = static_cast<int>(row % LineHeight);
    const int column = (x - area.left) / CharWidth;
    const int inChar = (x - area.left) % CharWidth;
    bool ink = false;
    if (inChar >= 1 && inChar <= 5 && inLine >= 4 && inLine <= 10) {
        const std::uint32_t lineHash = mix(line * 2654435761u);
        const int length = 8 + static_cast<int>(lineHash % 64);
        const std::uint32_t character = mix(lineHash ^ static_cast<std::uint32_t>(column) * 40503u);
        const bool space = column >= length || character % 7 == 0;
        const int bit = (inLine - 4) * 5 + (inChar - 1);
        ink = !space && ((character >> (bit % 32)) & 1) != 0;
    }
    if (ink)
        set(bgr, 40, 40, 40);
    else
        set(bgr, 250, 250, 250);
}

void SyntheticDesktop::video(const Scene& scene, int x, int y, std::uint8_t (&bgr)[3]) const {
    using synthetic_desktop::wave;
    const auto u = static_cast<std::uint64_t>(x - scene.video.left);
    const auto v = static_cast<std::uint64_t>(y - scene.video.top);
    const std::uint64_t t = scene.frame;
    const int a = wave(u / 2 + t * 3);
    const int b = wave(v / 2 + t * 2);
    const int c = wave((u + v) / 3 + t * 5);
    const int d = wave(u / 5 + 64 + t);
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

void SyntheticDesktop::bar(const Scene& scene, int x, int y, std::uint8_t (&bgr)[3]) const {
    if (synthetic_desktop::inside(scene.marker, x, y)) {
        const FrameMark mark{slot_, static_cast<std::uint32_t>(scene.frame & 0xFFFFFF)};
        const int level = frameMarkerBit(mark, (x - scene.marker.left) / FrameMarkerCell) ? 255 : 0;
        synthetic_desktop::set(bgr, level, level, level);
    } else {
        synthetic_desktop::set(bgr, 48, 40, 32);
    }
}

void SyntheticDesktop::pixel(const Scene& scene, int x, int y, std::uint8_t (&bgr)[3]) const {
    using synthetic_desktop::inside;
    if (inside(scene.bar, x, y))
        return bar(scene, x, y, bgr);
    for (const Window& moved : scene.dragged) {
        if (inside(moved.rect, x, y))
            return window(moved, x, y, bgr);
    }
    if (inside(scene.video, x, y))
        return video(scene, x, y, bgr);
    if (inside(scene.text, x, y))
        return text(scene, x, y, bgr);
    if (inside(scene.textWindow.rect, x, y))
        return window(scene.textWindow, x, y, bgr);
    wallpaper(x, y, bgr);
}

void SyntheticDesktop::pixel(std::uint64_t frame, int x, int y, std::uint8_t (&bgr)[3]) const {
    pixel(scene(frame), x, y, bgr);
}

void SyntheticDesktop::paintSpan(const Scene& scene, int level, int y, int a, int b,
                                 std::uint8_t* row) const {
    // The layers in the order pixel() looks at them; each covers its rectangle's part of the
    // span and leaves the rest to the layers below.
    constexpr int Layers = 6;
    for (; level < Layers && a < b; ++level) {
        const DesktopRect* rect = nullptr;
        switch (level) {
        case 0:
            rect = &scene.bar;
            break;
        case 1:
            rect = &scene.dragged[0].rect;
            break;
        case 2:
            rect = &scene.dragged[1].rect;
            break;
        case 3:
            rect = &scene.video;
            break;
        case 4:
            rect = &scene.text;
            break;
        default:
            rect = &scene.textWindow.rect;
            break;
        }
        if (y < rect->top || y >= rect->bottom || rect->right <= a || rect->left >= b)
            continue;
        const int left = std::max(a, rect->left);
        const int right = std::min(b, rect->right);
        paintSpan(scene, level + 1, y, a, left, row);
        for (int x = left; x < right; ++x) {
            std::uint8_t bgr[3];
            switch (level) {
            case 0:
                bar(scene, x, y, bgr);
                break;
            case 1:
                window(scene.dragged[0], x, y, bgr);
                break;
            case 2:
                window(scene.dragged[1], x, y, bgr);
                break;
            case 3:
                video(scene, x, y, bgr);
                break;
            case 4:
                text(scene, x, y, bgr);
                break;
            default:
                window(scene.textWindow, x, y, bgr);
                break;
            }
            std::uint8_t* at = row + static_cast<std::ptrdiff_t>(x) * 4;
            at[0] = bgr[0];
            at[1] = bgr[1];
            at[2] = bgr[2];
            at[3] = 0;
        }
        a = right;
    }
    for (int x = a; x < b; ++x) {
        std::uint8_t bgr[3];
        wallpaper(x, y, bgr);
        std::uint8_t* at = row + static_cast<std::ptrdiff_t>(x) * 4;
        at[0] = bgr[0];
        at[1] = bgr[1];
        at[2] = bgr[2];
        at[3] = 0;
    }
}

void SyntheticDesktop::paint(std::uint64_t frame, const std::vector<DesktopRect>& rects,
                             std::uint8_t* pixels, std::ptrdiff_t pitch) const {
    const Scene now = scene(frame);
    for (const DesktopRect& wanted : rects) {
        const DesktopRect rect = synthetic_desktop::clip(wanted, width_, height_);
        for (int y = rect.top; y < rect.bottom; ++y)
            paintSpan(now, 0, y, rect.left, rect.right, pixels + y * pitch);
    }
}

} // namespace vx::host
