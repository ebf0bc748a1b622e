/*
 * Draws the desktop in two ways that have to agree: pixel() asks the layers from the top down
 * about one point, while paint() cuts each row into spans and hands them to row painters. Both
 * start from scene(), which derives the rectangles from the frame number and the desktop's size,
 * so nothing is carried over from one frame to the next. damage() works from the same rectangles
 * to tell what to repaint after the frame before. The constructor fills the members and the const
 * methods only read them. A change to a layer's look, place or order must be made in both ways,
 * and in damage() if it changes what moves.
 */
#include "tools/vxhost/SyntheticDesktop.h"

#include "tools/vxhost/FrameMarker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vx::host {

namespace synthetic_desktop {

constexpr int MinimumWidth = 640;
constexpr int MinimumHeight = 480;
// Counted from the window's outer edge, so it includes the top border: the title colour shows on
// rows 2 to 23.
constexpr int TitleHeight = 24;
constexpr int Border = 2;
constexpr int LineHeight = 16;
constexpr int CharWidth = 8;
// Two pixels a frame move the text up by one 16-pixel line every 8 frames.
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
    // Built once, on the first call. Entry 0 is 128, entry 64 is 255 and entry 192 is 0, so the
    // rounded values just fit a byte.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> values{};
        for (int i = 0; i < 256; ++i)
            values[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(
                std::lround(127.5 + 127.5 * std::sin(i * 6.283185307179586 / 256.0)));
        return values;
    }();
    return table;
}

// The mask takes the value modulo 256, the table's period, so callers can pass sums that grow with
// the frame number without reducing them first.
int wave(std::uint64_t value) {
    return sine()[static_cast<std::size_t>(value & 255)];
}

// Back and forth over [0, span].
int triangle(std::uint64_t position, int span) {
    // Without this a span of 0 would make the period 0 and the remainder below a division by zero.
    if (span <= 0)
        return 0;
    const auto period = static_cast<std::uint64_t>(2 * span);
    const int at = static_cast<int>(position % period);
    // With a span of 10 the period is 20: position 7 gives 7, and position 13 is on the way back
    // and gives 20 - 13 = 7 as well.
    return at <= span ? at : 2 * span - at;
}

// Left and top belong to the rectangle, right and bottom do not, so rectangles that share an edge
// never both claim a pixel. The row painters' [a, b) spans follow the same rule.
bool inside(const DesktopRect& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The smallest rectangle around both, including the corners that belong to neither.
DesktopRect unite(const DesktopRect& a, const DesktopRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// A rectangle wholly outside the desktop comes out with right <= left or bottom <= top. It is not
// dropped here; the painting loops simply find nothing to do in it.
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

// Raises the size first and builds the wallpaper tables from the raised size, so their lengths
// match the coordinates used later.
SyntheticDesktop::SyntheticDesktop(int width, int height, std::uint8_t slot)
    : width_(std::max(width, synthetic_desktop::MinimumWidth)),
      height_(std::max(height, synthetic_desktop::MinimumHeight)), slot_(slot) {
    // Green runs from 60 to 119: at width 640 the last column gives 60 + 639 * 60 / 640 = 119. The
    // multiplication comes before the integer division, which would otherwise give 0 for each
    // column.
    for (int x = 0; x < width_; ++x)
        wallpaperGreen_.push_back(static_cast<std::uint8_t>(60 + x * 60 / width_));
    for (int y = 0; y < height_; ++y)
        wallpaperBlue_.push_back(static_cast<std::uint8_t>(90 + y * 80 / height_));
    // One entry per diagonal x + y. The largest sum in use is width + height - 2, so the table
    // covers the bottom right corner.
    for (int sum = 0; sum < width_ + height_; ++sum)
        wallpaperRed_.push_back(static_cast<std::uint8_t>(40 + sum * 30 / (width_ + height_)));
}

namespace synthetic_desktop {
// Kept apart from the object so that markerAreaOf() can use it without one. A height of 1080 gives
// a bar of 40 rows; below 864 rows the minimum of 32 applies.
DesktopRect taskbarOf(int width, int height) {
    const int barHeight = std::max(32, height / 27);
    return {0, height - barHeight, width, height};
}
} // namespace synthetic_desktop

DesktopRect SyntheticDesktop::taskbar() const {
    return synthetic_desktop::taskbarOf(width_, height_);
}

DesktopRect SyntheticDesktop::markerAreaOf(int width, int height) {
    // The same raising as in the constructor. Without it the answer for a small size would differ
    // from the markerArea() of a desktop made with that size.
    width = std::max(width, synthetic_desktop::MinimumWidth);
    height = std::max(height, synthetic_desktop::MinimumHeight);
    const DesktopRect bar = synthetic_desktop::taskbarOf(width, height);
    const int left = width - FrameMarkerWidth - 8;
    const int top = bar.top + (bar.height() - FrameMarkerCell) / 2;
    return {left, top, left + FrameMarkerWidth, top + FrameMarkerCell};
}

// The part that scrolls, and so the part damage() reports. At 1920 x 1080 it is (98, 114) to (670,
// 538), inside a window of (96, 90) to (672, 540) that scene() gets back by adding the border and
// title again.
DesktopRect SyntheticDesktop::textArea() const {
    // The window's body: its frame and title stay put.
    return {width_ / 20 + synthetic_desktop::Border, height_ / 12 + synthetic_desktop::TitleHeight,
            width_ * 7 / 20 - synthetic_desktop::Border, height_ / 2 - synthetic_desktop::Border};
}

// Starts at 11/20 of the width, to the right of the text window, which ends at 7/20, so these two
// never overlap.
DesktopRect SyntheticDesktop::videoArea() const {
    return {width_ * 11 / 20, height_ / 10, width_ * 17 / 20, height_ * 2 / 5};
}

// Works out the position from the frame number alone, so damage() can ask for the frame before
// without any history. The x and y paths have different speeds and spans, which makes the window
// bounce off the edges.
SyntheticDesktop::Window SyntheticDesktop::dragged(int which, std::uint64_t frame) const {
    using synthetic_desktop::triangle;
    const int windowWidth = which == 0 ? width_ * 6 / 25 : width_ / 5;
    const int windowHeight = which == 0 ? height_ * 13 / 50 : height_ * 11 / 50;
    const int spanX = width_ - windowWidth;
    // The path ends at the taskbar's top, not at the desktop's bottom, so a dragged window never
    // reaches under the bar.
    const int spanY = taskbar().top - windowHeight;
    // The added constants set the starting point: window 0 begins at x = 40, y = 60. At width 1920
    // it is 460 wide and turns round at x = 1460.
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
    // Window 1 goes into slot 0 and is therefore drawn above window 0; the index in the scene is
    // not the `which` given to dragged().
    return {frame,       taskbar(), markerArea(), {dragged(1, frame), dragged(0, frame)},
            videoArea(), body,      textWindow};
}

// Lists what can change between two frames: the text body, the video, both dragged windows and the
// marker. The wallpaper, the text window's frame and the rest of the taskbar look the same in
// every frame and need repainting only where a dragged window passed. Rectangles may overlap,
// which costs time but does not alter the result.
std::vector<DesktopRect> SyntheticDesktop::damage(std::uint64_t frame) const {
    using synthetic_desktop::unite;
    if (frame == 0)
        return {{0, 0, width_, height_}};
    std::vector<DesktopRect> rects{textArea(), videoArea()};
    // The old place must be included, since what the window uncovers there has to be painted
    // again. Frame 0 has returned already, so frame - 1 does not wrap.
    for (int which = 0; which < 2; ++which)
        rects.push_back(unite(dragged(which, frame - 1).rect, dragged(which, frame).rect));
    rects.push_back(markerArea());
    for (DesktopRect& rect : rects)
        rect = synthetic_desktop::clip(rect, width_, height_);
    return rects;
}

// Looks the levels up without a range check, so x and y must lie inside the desktop.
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
    // A glyph is 5 columns by 7 rows inside its 8 x 16 cell; the rest of the cell stays blank and
    // separates characters and lines.
    if (inChar >= 1 && inChar <= 5 && inLine >= 4 && inLine <= 10) {
        const std::uint32_t lineHash = mix(line * 2654435761u);
        // Line lengths run from 8 to 71 characters, fixed by the line number, so a line keeps its
        // length while it scrolls.
        const int length = 8 + static_cast<int>(lineHash % 64);
        // Hashes the line together with the column, so a character depends only on its place in
        // the text and keeps its shape from frame to frame.
        const std::uint32_t character = mix(lineHash ^ static_cast<std::uint32_t>(column) * 40503u);
        const bool space = column >= length || character % 7 == 0;
        const int bit = (inLine - 4) * 5 + (inChar - 1);
        // A glyph has 35 dots but the hash only 32 bits, so the last three dots, at bits 32 to 34,
        // use bits 0 to 2 again. The remainder also keeps the shift below the width of the type.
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
    // Four waves run at different speeds across columns, rows and diagonals. Each is 0 to 255, so
    // the averages below fit a byte without clamping. painting() and paintVideo() use the same
    // formulas and must change with these.
    const int a = wave(u / 2 + t * 3);
    const int b = wave(v / 2 + t * 2);
    const int c = wave((u + v) / 3 + t * 5);
    const int d = wave(u / 5 + 64 + t);
    synthetic_desktop::set(bgr, (a + c) / 2, (b + d) / 2, (a + b + c) / 3);
}

void SyntheticDesktop::window(const Window& window, int x, int y, std::uint8_t (&bgr)[3]) const {
    using namespace synthetic_desktop;
    const DesktopRect& r = window.rect;
    // The border is tested before the title, because the title's height includes the top border
    // rows.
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
        // The mark keeps the low 24 bits of the frame number, so it starts again at 0 after
        // 16777216 frames.
        const FrameMark mark{slot_, static_cast<std::uint32_t>(scene.frame & 0xFFFFFF)};
        // Only x picks the bit, so a cell shows one level over its full height, white for 1 and
        // black for 0.
        const int level = frameMarkerBit(mark, (x - scene.marker.left) / FrameMarkerCell) ? 255 : 0;
        synthetic_desktop::set(bgr, level, level, level);
    } else {
        synthetic_desktop::set(bgr, 48, 40, 32);
    }
}

// The first layer that contains the point decides. The text must be asked before the text window,
// whose rectangle surrounds it; the other way round the window's grid would hide the text.
// paintSpan() keeps the same order.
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

// Builds the whole scene for a single point, which suits spot checks; paint() builds it once per
// call.
void SyntheticDesktop::pixel(std::uint64_t frame, int x, int y, std::uint8_t (&bgr)[3]) const {
    pixel(scene(frame), x, y, bgr);
}

namespace synthetic_desktop {

// One pixel as the surface holds it, blue in the lowest byte of memory.
std::uint32_t packed(int blue, int green, int red) {
    // Laying the bytes out in memory order and copying them gives the same layout whatever the
    // machine's byte order.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(blue),
                                   static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red),
                                   0};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Whole pixels at once: byte by byte, painting is bound by its stores.
void put(std::uint8_t* row, int x, std::uint32_t value) {
    // `row` points at column 0 of the desktop's row, not at the start of a span, so x is a desktop
    // column. Copying puts no alignment demand on the buffer.
    std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &value, sizeof value);
}

void put(std::uint8_t* row, int x, int blue, int green, int red) {
    put(row, x, packed(blue, green, red));
}

void fill(std::uint8_t* row, int a, int b, int blue, int green, int red) {
    const std::uint32_t value = packed(blue, green, red);
    for (int x = a; x < b; ++x)
        put(row, x, value);
}

} // namespace synthetic_desktop

// The row painters below give the pixels that bar(), window(), video(), text() and wallpaper()
// give one by one, with the work that is the same along a row or a character cell done once.

void SyntheticDesktop::paintBar(const Scene& scene, int y, int a, int b, std::uint8_t* row) const {
    for (int x = a; x < b; ++x) {
        std::uint8_t bgr[3];
        bar(scene, x, y, bgr);
        synthetic_desktop::put(row, x, bgr[0], bgr[1], bgr[2]);
    }
}

// Needs a <= b, with the span inside the window. The border, title and grid tests of window()
// become fills over parts of the span.
void SyntheticDesktop::paintWindow(const Window& window, int y, int a, int b,
                                   std::uint8_t* row) const {
    using namespace synthetic_desktop;
    const DesktopRect& r = window.rect;
    if (y < r.top + Border || y >= r.bottom - Border)
        return fill(row, a, b, 30, 30, 30);
    const int left = std::clamp(r.left + Border, a, b);
    // Using `left` as the lower bound keeps the three parts in order, so together they cover [a,
    // b) exactly once even when the span lies wholly within a side border.
    const int right = std::clamp(r.right - Border, left, b);
    fill(row, a, left, 30, 30, 30);
    fill(row, right, b, 30, 30, 30);
    if (y < r.top + TitleHeight) {
        fill(row, left, right, static_cast<int>(window.colour & 0xFF),
             static_cast<int>((window.colour >> 8) & 0xFF), static_cast<int>(window.colour >> 16));
    } else if ((y - r.top) % 32 == 0) {
        fill(row, left, right, 180, 180, 180);
    } else {
        fill(row, left, right, 225, 228, 230);
        // The first grid column at or after `left`, then every 160 pixels.
        const int past = (left - r.left - 100) % 160;
        // From offset 2, `past` is -98 and the first line is at offset 100; from offset 150 it is
        // 50 and the line is at 150 + 160 - 50 = 260. A remainder of 0 means `left` is itself a
        // grid column.
        for (int x = past <= 0 ? left - past : left + 160 - past; x < right; x += 160)
            put(row, x, 180, 180, 180);
    }
}

// Computes what all rows of the video share, once per frame. The tables count from the video's own
// left edge and belong to this frame only.
SyntheticDesktop::Painting SyntheticDesktop::painting(std::uint64_t frame) const {
    using synthetic_desktop::wave;
    Painting painting{scene(frame), {}, {}, {}};
    const DesktopRect& video = painting.scene.video;
    const std::uint64_t t = frame;
    for (std::uint64_t u = 0; u < static_cast<std::uint64_t>(video.width()); ++u) {
        painting.videoHalf.push_back(static_cast<std::uint8_t>(wave(u / 2 + t * 3)));
        painting.videoFifth.push_back(static_cast<std::uint8_t>(wave(u / 5 + 64 + t)));
    }
    // Sized for u + v, which reaches width + height - 2 in the last corner.
    for (std::uint64_t s = 0; s < static_cast<std::uint64_t>(video.width() + video.height()); ++s)
        painting.videoThird.push_back(static_cast<std::uint8_t>(wave(s / 3 + t * 5)));
    return painting;
}

void SyntheticDesktop::paintVideo(const Painting& painting, int y, int a, int b,
                                  std::uint8_t* row) const {
    const Scene& scene = painting.scene;
    const auto v = static_cast<std::uint64_t>(y - scene.video.top);
    const int level = synthetic_desktop::wave(v / 2 + scene.frame * 2);
    const std::uint8_t* half = painting.videoHalf.data();
    const std::uint8_t* fifth = painting.videoFifth.data();
    // Moving the start by v turns third[u] into the entry for u + v, so the loop needs no further
    // sum.
    const std::uint8_t* third = painting.videoThird.data() + v;
    for (int x = a; x < b; ++x) {
        const auto u = static_cast<std::size_t>(x - scene.video.left);
        synthetic_desktop::put(row, x, (half[u] + third[u]) / 2, (level + fifth[u]) / 2,
                               (half[u] + level + third[u]) / 3);
    }
}

void SyntheticDesktop::paintText(const Scene& scene, int y, int a, int b, std::uint8_t* row) const {
    using namespace synthetic_desktop;
    const DesktopRect& area = scene.text;
    const std::uint64_t scrolled =
        static_cast<std::uint64_t>(y - area.top) + scene.frame * ScrollPerFrame;
    const auto line = static_cast<std::uint32_t>(scrolled / LineHeight);
    const int inLine = static_cast<int>(scrolled % LineHeight);
    // Rows between the glyphs have no ink, so the whole span can be filled without hashing.
    if (inLine < 4 || inLine > 10)
        return fill(row, a, b, 250, 250, 250);
    const std::uint32_t lineHash = mix(line * 2654435761u);
    const int length = 8 + static_cast<int>(lineHash % 64);
    // Steps cell by cell; the inner loop moves x on. A span may begin inside a cell: with the area
    // at 98 and a = 101, column 0 ends at 106 and only its last five pixels are drawn.
    for (int x = a; x < b;) {
        const int column = (x - area.left) / CharWidth;
        const int cellEnd = std::min(b, area.left + (column + 1) * CharWidth);
        const std::uint32_t character = mix(lineHash ^ static_cast<std::uint32_t>(column) * 40503u);
        const bool space = column >= length || character % 7 == 0;
        for (; x < cellEnd; ++x) {
            const int inChar = (x - area.left) % CharWidth;
            const int bit = (inLine - 4) * 5 + (inChar - 1);
            // The range test on inChar must come before the shift, since `bit` can be -1 in a
            // cell's first column.
            const bool ink =
                !space && inChar >= 1 && inChar <= 5 && ((character >> (bit % 32)) & 1) != 0;
            if (ink)
                put(row, x, 40, 40, 40);
            else
                put(row, x, 250, 250, 250);
        }
    }
}

void SyntheticDesktop::paintWallpaper(int y, int a, int b, std::uint8_t* row) const {
    const std::uint8_t blue = wallpaperBlue_[static_cast<std::size_t>(y)];
    const std::uint8_t* green = wallpaperGreen_.data();
    const std::uint8_t* red = wallpaperRed_.data() + y;
    for (int x = a; x < b; ++x)
        synthetic_desktop::put(row, x, blue, green[x], red[x]);
}

// Paints each pixel of the span once, by the topmost layer that covers it, so nothing is drawn and
// then covered. With a span of [0, 1000) and a window at [300, 760), the call handles [0, 300) by
// recursion, paints the window's part and goes on with [760, 1000) in the loop.
void SyntheticDesktop::paintSpan(const Painting& painting, int level, int y, int a, int b,
                                 std::uint8_t* row) const {
    const Scene& scene = painting.scene;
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
        // Skips layers that miss this row or span, which also makes left < right for the painters
        // below.
        if (y < rect->top || y >= rect->bottom || rect->right <= a || rect->left >= b)
            continue;
        const int left = std::max(a, rect->left);
        const int right = std::min(b, rect->right);
        // What lies left of the layer can only belong to lower ones, hence level + 1. If the layer
        // starts at or before `a`, this span is empty and the call paints nothing.
        paintSpan(painting, level + 1, y, a, left, row);
        switch (level) {
        case 0:
            paintBar(scene, y, left, right, row);
            break;
        case 1:
            paintWindow(scene.dragged[0], y, left, right, row);
            break;
        case 2:
            paintWindow(scene.dragged[1], y, left, right, row);
            break;
        case 3:
            paintVideo(painting, y, left, right, row);
            break;
        case 4:
            paintText(scene, y, left, right, row);
            break;
        default:
            paintWindow(scene.textWindow, y, left, right, row);
            break;
        }
        a = right;
    }
    // Whatever no layer claimed is wallpaper. When a layer reached the end of the span, a equals b
    // and nothing is written.
    paintWallpaper(y, a, b, row);
}

// `pixels` is the address of the desktop's row 0, column 0, even if only a few rectangles are
// painted. Overlapping rectangles write the same values twice.
void SyntheticDesktop::paint(std::uint64_t frame, const std::vector<DesktopRect>& rects,
                             std::uint8_t* pixels, std::ptrdiff_t pitch) const {
    const Painting now = painting(frame);
    for (const DesktopRect& wanted : rects) {
        const DesktopRect rect = synthetic_desktop::clip(wanted, width_, height_);
        for (int y = rect.top; y < rect.bottom; ++y)
            paintSpan(now, 0, y, rect.left, rect.right, pixels + y * pitch);
    }
}

} // namespace vx::host
