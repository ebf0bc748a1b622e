/*
 * Drives a StreamDisplay against a recording core instead of the driver library. The fixture fills
 * an entry table with plain functions that write into one RecordingCore, reached through a global
 * pointer. The tests then compare the surfaces and rectangles the core received with what the
 * display's own SyntheticDesktop says the frame should look like. A last test checks the picture
 * comparison on its own.
 */
#include "tools/vxhost/StreamDisplay.h"
#include "tools/vxhost/StreamJob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace vx::host {

namespace stream_display_test {

// A core that flips between its two buffers, as the desktop manager does, and keeps what it
// was given.
struct RecordingCore {
    // Points at the display's own pixel memory by surface id, so it can be read only while the
    // StreamDisplay lives.
    std::map<std::uint32_t, std::uint8_t*> surfaces;
    std::uint32_t pitch = 0;
    std::uint32_t next = 0;
    bool acquireFails = false;
    std::vector<std::vector<_MUXCOREDDI_RECT>> presents;
    std::vector<std::uint32_t> presentedBuffers;
    _MUXCOREDDI_MODE mode{};
    std::vector<std::uint32_t> released;
    int readyCalls = 0;
};
// The entry slots carry no context pointer, so the functions find their core here; the fixture
// sets it for the length of one test.
RecordingCore* recording = nullptr;

std::int32_t acquire(std::uint32_t, std::uint32_t* index) {
    // The code has its top bit set and so is negative as an int32; the index is left unwritten.
    if (recording->acquireFails)
        return static_cast<std::int32_t>(0x80004005u);
    *index = recording->next;
    return 0;
}
void present(std::uint32_t, std::uint32_t index, const _MUXCOREDDI_RECT* rects,
             std::uint32_t count) {
    recording->presents.emplace_back(rects, rects + count);
    recording->presentedBuffers.push_back(index);
    // Buffers 0 and 1 take turns: after 0 is presented the next acquire gives 1. A failed acquire
    // does not advance the turn.
    recording->next = 1 - index;
}
void setMode(std::uint32_t, const _MUXCOREDDI_MODE* mode) {
    recording->mode = *mode;
}
void assign(std::uint32_t, void* surface, std::uint32_t id, std::uint32_t, std::uint32_t,
            std::uint32_t pitch) {
    recording->surfaces[id] = static_cast<std::uint8_t*>(surface);
    recording->pitch = pitch;
}
void release(std::uint32_t, std::uint32_t id) {
    recording->released.push_back(id);
}
std::int32_t ready(std::uint32_t) {
    ++recording->readyCalls;
    return 0;
}

} // namespace stream_display_test

using namespace stream_display_test;

class StreamDisplayTest : public ::testing::Test {
protected:
    StreamDisplayTest() {
        recording = &core;
        entry.ddiAcquireBuffer = acquire;
        entry.ddiPresentDirtyRects = present;
        entry.ddiSetMode = setMode;
        entry.ddiAssignSurface = assign;
        entry.ddiReleaseSurface = release;
        entry.ddiSetDisplayReady = ready;
    }
    ~StreamDisplayTest() override { recording = nullptr; }

    RecordingCore core;
    _MUXCOREDDI_ENTRY entry{};
};

// With two buffers taking turns, each one was last painted two frames earlier. Six frames use each
// buffer three times, so a display that repainted only the newest damage would leave stale pixels
// behind and fail here.
TEST_F(StreamDisplayTest, EachPresentedBufferHoldsTheWholeFrameAndNamesWhatChanged) {
    StreamDisplay display(entry, 7, 2, {800, 600, 60});
    EXPECT_EQ(core.mode.width, 800u);
    ASSERT_EQ(core.surfaces.size(), 2u);
    EXPECT_EQ(core.pitch, 800u * 4);
    EXPECT_EQ(core.readyCalls, 1);
    const SyntheticDesktop& desktop = display.desktop();
    for (std::uint64_t frame = 0; frame < 6; ++frame) {
        ASSERT_TRUE(display.present(frame).presented);
        const std::uint8_t* surface = core.surfaces[core.presentedBuffers.back()];
        // Every 7th row and 5th column is sampled, which keeps the six full frames quick to check.
        for (int y = 0; y < 600; y += 7) {
            for (int x = 0; x < 800; x += 5) {
                std::uint8_t bgr[3];
                desktop.pixel(frame, x, y, bgr);
                const std::uint8_t* at = surface + (static_cast<std::size_t>(y) * 800 + x) * 4;
                ASSERT_EQ(at[0], bgr[0]) << "frame " << frame << " at " << x << "," << y;
                ASSERT_EQ(at[1], bgr[1]);
                ASSERT_EQ(at[2], bgr[2]);
            }
        }
        const std::vector<DesktopRect> damage = desktop.damage(frame);
        ASSERT_EQ(core.presents.back().size(), damage.size());
        EXPECT_EQ(core.presents.back()[0].right, damage[0].right);
    }
    EXPECT_EQ(display.lastPresented(), 5u);
    display.release();
    EXPECT_EQ(core.released, (std::vector<std::uint32_t>{0, 1}));
}

// Frame 1 never reaches a buffer, so frame 2 has to report the changes of both, which is twice the
// rectangles of one frame.
TEST_F(StreamDisplayTest, ABufferNotReadyInTimeSkipsTheFrameAndTheNextOneCatchesUp) {
    StreamDisplay display(entry, 7, 0, {640, 480, 60});
    ASSERT_TRUE(display.present(0).presented);
    core.acquireFails = true;
    EXPECT_FALSE(display.present(1).presented);
    EXPECT_EQ(display.failedAcquires(), 1u);
    core.acquireFails = false;
    ASSERT_TRUE(display.present(2).presented);
    // The changes of the skipped frame are presented too.
    EXPECT_EQ(core.presents.back().size(), 2 * display.desktop().damage(2).size());
}

TEST(PeakSignalToNoise, IsHighForNearPicturesAndLowForDistantOnes) {
    ShownPicture a{2, 2, std::vector<std::uint8_t>(12, 100)};
    ShownPicture b = a;
    // Identical pictures have no error to divide by; 99 stands for that case.
    EXPECT_EQ(peakSignalToNoise(a, b), 99);
    b.rgb[0] = 101;
    // One of 12 samples is off by 1, so the mean squared error is 1/12 and the result about 58.9
    // dB.
    EXPECT_NEAR(peakSignalToNoise(a, b), 10 * std::log10(255.0 * 255.0 * 12), 1e-9);
    b.rgb.assign(12, 0);
    // Every sample is off by 100: a mean squared error of 10000 gives about 8.1 dB.
    EXPECT_LT(peakSignalToNoise(a, b), 10);
    // Pictures of different sizes are not compared and score 0.
    EXPECT_EQ(peakSignalToNoise(a, ShownPicture{1, 2, std::vector<std::uint8_t>(6, 0)}), 0);
}

} // namespace vx::host
