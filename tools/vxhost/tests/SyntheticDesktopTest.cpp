/*
 * Checks that a synthetic desktop agrees with itself: frames painted whole, frames brought up to
 * date through damage rectangles and pixels computed singly must all match, and the marker in the
 * picture must read back as its slot and frame number. One helper paints a complete frame into a
 * new buffer, the other tells whether a point lies in a list of rectangles. The desktops are const
 * and take the frame number with each call, so a test can ask for several frames of one desktop
 * and compare them. Buffers hold four bytes a pixel, in rows without padding.
 */
#include "tools/vxhost/SyntheticDesktop.h"
#include "tools/vxhost/FrameMarker.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace vx::host {

namespace {

std::vector<std::uint8_t> wholeFrame(const SyntheticDesktop& desktop, std::uint64_t frame) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(desktop.width()) * desktop.height() *
                                     4);
    desktop.paint(frame, {{0, 0, desktop.width(), desktop.height()}}, pixels.data(),
                  desktop.width() * 4);
    return pixels;
}

// Right and bottom edges are exclusive: a rectangle from 0 to 640 covers x = 639 but not 640. An
// empty list covers nothing.
bool covered(const std::vector<DesktopRect>& rects, int x, int y) {
    for (const DesktopRect& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

} // namespace

TEST(SyntheticDesktop, EveryChangeBetweenFramesLiesInsideTheDamage) {
    const SyntheticDesktop desktop(640, 480);
    // Frames start at 1 because frame - 1 is unsigned and would wrap at 0.
    for (const std::uint64_t frame : {1u, 2u, 37u, 500u}) {
        const std::vector<std::uint8_t> before = wholeFrame(desktop, frame - 1);
        const std::vector<std::uint8_t> after = wholeFrame(desktop, frame);
        const std::vector<DesktopRect> damage = desktop.damage(frame);
        // Counted so that the test cannot pass on a still picture, which would have no change to
        // cover.
        std::size_t changed = 0;
        for (int y = 0; y < desktop.height(); ++y) {
            for (int x = 0; x < desktop.width(); ++x) {
                // Byte offset of the pixel: at width 640, x = 3 and y = 2 give (2 * 640 + 3) * 4 =
                // 5132.
                const std::size_t at = (static_cast<std::size_t>(y) * desktop.width() + x) * 4;
                if (before[at] == after[at] && before[at + 1] == after[at + 1] &&
                    before[at + 2] == after[at + 2])
                    continue;
                ++changed;
                ASSERT_TRUE(covered(damage, x, y)) << "frame " << frame << " at " << x << "," << y;
            }
        }
        // The desktop moves: windows, text and the video region change every frame.
        EXPECT_GT(changed, 10000u) << "frame " << frame;
    }
}

TEST(SyntheticDesktop, PaintedRowsAgreeWithThePixelsOneByOne) {
    // Painting goes layer by layer along each row; every pixel must be the one the desktop
    // defines, wherever windows overlap the text, the video and each other.
    for (const auto& [width, height, frame] : std::vector<std::tuple<int, int, std::uint64_t>>{
             {640, 480, 0}, {640, 480, 2000}, {1366, 768, 77}, {1920, 1080, 1501}}) {
        const SyntheticDesktop desktop(width, height, 5);
        const std::vector<std::uint8_t> painted = wholeFrame(desktop, frame);
        for (int y = 0; y < desktop.height(); ++y) {
            for (int x = 0; x < desktop.width(); ++x) {
                std::uint8_t bgr[3];
                desktop.pixel(frame, x, y, bgr);
                const std::size_t at = (static_cast<std::size_t>(y) * desktop.width() + x) * 4;
                ASSERT_TRUE(painted[at] == bgr[0] && painted[at + 1] == bgr[1] &&
                            painted[at + 2] == bgr[2] && painted[at + 3] == 0)
                    << width << "x" << height << " frame " << frame << " at " << x << "," << y;
            }
        }
    }
}

TEST(SyntheticDesktop, APictureRepaintedInPartsEqualsTheWholeFrame) {
    // As a double-buffered host does it: the surface holds frame n - 2 and gets the changes of
    // frames n - 1 and n.
    const SyntheticDesktop desktop(800, 600, 3);
    std::vector<std::uint8_t> surface = wholeFrame(desktop, 40);
    std::vector<DesktopRect> rects = desktop.damage(41);
    const std::vector<DesktopRect> latest = desktop.damage(42);
    rects.insert(rects.end(), latest.begin(), latest.end());
    // Both sets of rectangles are painted with frame 42; without those of frame 41, a pixel that
    // changed only then would keep its content from frame 40.
    desktop.paint(42, rects, surface.data(), desktop.width() * 4);
    EXPECT_EQ(surface, wholeFrame(desktop, 42));
    // Frames 41 and 42 must differ, or the equality above would prove little.
    EXPECT_NE(surface, wholeFrame(desktop, 41));
}

TEST(SyntheticDesktop, SmallSizesAreRaisedAndTheFirstFrameIsDamagedWhole) {
    const SyntheticDesktop desktop(100, 100);
    EXPECT_EQ(desktop.width(), 640);
    EXPECT_EQ(desktop.height(), 480);
    const std::vector<DesktopRect> first = desktop.damage(0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].width(), 640);
    EXPECT_EQ(first[0].height(), 480);
    for (const DesktopRect& rect : desktop.damage(9)) {
        EXPECT_GE(rect.left, 0);
        EXPECT_LE(rect.right, 640);
        EXPECT_LE(rect.bottom, 480);
    }
}

TEST(FrameMarker, TheDesktopsMarkerReadsBackAsItsSlotAndFrame) {
    // The last case passes the 24-bit limit: 0xFFFFFF + 5 is 0x1000004, which reads back as 4.
    for (const auto& [width, height, slot, frame] :
         std::vector<std::tuple<int, int, std::uint8_t, std::uint64_t>>{
             {640, 480, 0, 0}, {1920, 1080, 9, 123456}, {3840, 2160, 255, 0xFFFFFF + 5}}) {
        const SyntheticDesktop desktop(width, height, slot);
        const DesktopRect marker = desktop.markerArea();
        ASSERT_GE(marker.left, 0);
        ASSERT_LE(marker.bottom, desktop.height());
        // A plain copy, since lambdas cannot capture structured bindings before C++20.
        const std::uint64_t drawnFrame = frame;
        const auto mark = readFrameMark(marker.left, marker.top, [&](int x, int y) {
            std::uint8_t bgr[3];
            desktop.pixel(drawnFrame, x, y, bgr);
            // The green byte alone serves as the brightness.
            return int{bgr[1]};
        });
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->slot, slot);
        // 24 bits of the frame number: it wraps after about three days at 60 frames a second.
        EXPECT_EQ(mark->frame, frame & 0xFFFFFF);
    }
}

TEST(FrameMarker, ACellThatIsNeitherDarkNorLightIsUnreadable) {
    int calls = 0;
    const auto mark = readFrameMark(0, 0, [&](int x, int) {
        ++calls;
        // Samples right of x = 320 are mid-grey, the others full white, so reading fails on the
        // grey ones.
        return x > 16 * 20 ? 128 : 255;
    });
    EXPECT_FALSE(mark);
    EXPECT_LE(calls, FrameMarkerCells);
}

} // namespace vx::host
