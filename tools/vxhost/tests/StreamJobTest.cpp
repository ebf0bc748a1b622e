// The streaming job against a stand-in core: it announces two displays per adapter, flips their
// buffers as the desktop manager does and "shows" each presented frame at once, so that the job's
// own course (plugging, modes, presenting, unplugging midway, settling, measuring) is what is
// tested.
#include "tools/vxhost/StreamJob.h"
#include "tools/vxhost/AdapterPort.h"
#include "tools/vxhost/FrameMarker.h"
#include "tools/vxhost/HostMonitors.h"
#include "tools/vxhost/JoinedSupply.h"
#include "tools/vxhost/SyntheticDesktop.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>

namespace vx::host {

namespace stream_job_test {

// Borrowed pixels of one buffer, four bytes each in blue, green, red order, with rows assumed to
// follow each other without padding.
struct Surface {
    std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What the stand-in core knows; the entry slots are plain functions.
struct StandInCore {
    // Guards the members below, as the entry slots and the adapter supply both use them and may be
    // called from different threads.
    std::mutex lock;
    _MUXCOREDDI_HOST host{};
    bool announces = true;
    // The outputs with a monitor of each device plugged in.
    std::map<void*, std::uint32_t> outputsOf;
    // Targets are not reused, so a replugged device comes back with new ones.
    std::uint32_t nextTarget = 1;
    std::map<std::uint32_t, void*> deviceOfTarget;
    std::map<std::uint32_t, std::map<std::uint32_t, Surface>> surfaces;
    std::map<std::uint32_t, std::uint32_t> nextBuffer;
    // Marks gather here in present() until takeShown() collects them.
    std::vector<ShownMark> shown;
    // Only the latest picture of each slot is kept.
    std::map<std::uint8_t, ShownPicture> pictures;
    int arrivals = 0;
    int removals = 0;
};
// The entry slots have no context argument and find the running test's core here.
StandInCore* core = nullptr;

// Announces one monitor per output of the device. A device that plug() did not register has no
// entry in `outputsOf`, which reads as 0 outputs and announces nothing.
std::int32_t arrived(void* device) {
    std::lock_guard guard(core->lock);
    if (!core->announces)
        return 0;
    for (std::uint32_t output = 0; output < core->outputsOf[device]; ++output) {
        const std::uint32_t target = core->nextTarget++;
        core->deviceOfTarget[target] = device;
        ++core->arrivals;
        // This callback runs with the lock held, so the host must not call back into a locking
        // slot from it on the same thread.
        core->host.monitor.pfnMonitorArrived(device, target, output, 10);
    }
    return 0;
}

// The device's targets are gathered and forgotten under the lock, but the host is told only after
// it is released, so its callbacks may use the other slots. The device's removal is reported
// before the departure of its monitors.
std::int32_t removed(void* device) {
    std::vector<std::uint32_t> gone;
    {
        std::lock_guard guard(core->lock);
        ++core->removals;
        for (const auto& [target, owner] : core->deviceOfTarget)
            if (owner == device)
                gone.push_back(target);
        for (const std::uint32_t target : gone)
            core->deviceOfTarget.erase(target);
    }
    core->host.monitor.pfnDeviceRemoving(device);
    for (const std::uint32_t target : gone)
        core->host.monitor.pfnMonitorDeparted(device, target);
    return 0;
}

// A target seen for the first time starts with buffer 0, the default of a new map entry.
std::int32_t acquire(std::uint32_t target, std::uint32_t* index) {
    std::lock_guard guard(core->lock);
    *index = core->nextBuffer[target];
    return 0;
}

// Stands in for encoding, sending and decoding: the frame counts as shown as soon as its marker
// can be read from the presented buffer. The changed rectangles are ignored and the whole surface
// is taken.
void present(std::uint32_t target, std::uint32_t index, const _MUXCOREDDI_RECT*, std::uint32_t) {
    std::lock_guard guard(core->lock);
    core->nextBuffer[target] = 1 - index;
    const Surface& surface = core->surfaces[target][index];
    const DesktopRect marker = SyntheticDesktop::markerAreaOf(static_cast<int>(surface.width),
                                                              static_cast<int>(surface.height));
    // The mark is read from the green byte, at offset 1 of each four-byte pixel.
    const auto mark = readFrameMark(marker.left, marker.top, [&](int x, int y) {
        return int{surface.pixels[(static_cast<std::size_t>(y) * surface.width + x) * 4 + 1]};
    });
    // Without a readable mark nothing is recorded as shown, though the buffers have already been
    // flipped.
    if (!mark)
        return;
    core->shown.push_back({*mark, std::chrono::steady_clock::now(), std::nullopt});
    ShownPicture& picture = core->pictures[mark->slot];
    picture.width = static_cast<int>(surface.width);
    picture.height = static_cast<int>(surface.height);
    picture.rgb.resize(std::size_t{surface.width} * surface.height * 3);
    // Turns blue, green, red, unused into red, green, blue: channel 0 comes from byte 2 and
    // channel 2 from byte 0, so bytes 1, 2, 3 become 3, 2, 1.
    for (std::size_t i = 0; i < std::size_t{surface.width} * surface.height; ++i)
        for (int c = 0; c < 3; ++c)
            picture.rgb[i * 3 + static_cast<std::size_t>(c)] = surface.pixels[i * 4 + 2 - c];
}

// Serves both a call that only asks for the count and one that brings a buffer; the modes are
// written only when there is room for both.
void modes(std::uint32_t, std::uint32_t* count, _MUXCOREDDI_MODE* buffer) {
    if (buffer != nullptr && *count >= 2) {
        buffer[0] = {640, 480, 60};
        buffer[1] = {800, 600, 60};
    }
    *count = 2;
}

void setMode(std::uint32_t, const _MUXCOREDDI_MODE*) {}

void assign(std::uint32_t target, void* pixels, std::uint32_t id, std::uint32_t width,
            std::uint32_t height, std::uint32_t) {
    std::lock_guard guard(core->lock);
    core->surfaces[target][id] = {static_cast<std::uint8_t*>(pixels), width, height};
}

void releaseSurface(std::uint32_t target, std::uint32_t id) {
    std::lock_guard guard(core->lock);
    core->surfaces[target].erase(id);
}

std::int32_t ready(std::uint32_t) {
    return 0;
}

std::int32_t initialize(const _MUXCOREDDI_HOST* host, _MUXCOREDDI_ENTRY* entry) {
    // The host's table is copied, and the entry is cleared first so that slots not filled in below
    // stay null.
    core->host = *host;
    *entry = {};
    entry->ddiUsbDeviceArrived = arrived;
    entry->ddiUsbDeviceRemoved = removed;
    entry->ddiAcquireBuffer = acquire;
    entry->ddiPresentDirtyRects = present;
    entry->ddiGetModes = modes;
    entry->ddiSetMode = setMode;
    entry->ddiAssignSurface = assign;
    entry->ddiReleaseSurface = releaseSurface;
    entry->ddiSetDisplayReady = ready;
    return 0;
}

std::int32_t unload() {
    return 0;
}

// Adapters whose displays are the stand-in core's, each with that many.
class StandInAdapters : public AdapterSupply {
public:
    explicit StandInAdapters(std::uint32_t displays = 2) : displays_(displays) {}
    // Must run before the core hears of the device, because arrived() looks up the display count
    // that is registered here. The port drops all bulk OUT bytes and answers each control request
    // with success and no data. The returned pointer is valid until unplug() or the next plug() of
    // the same index.
    AdapterPort* plug(int index, std::string&) override {
        ports_[index] = std::make_unique<AdapterPort>(
            u"STANDIN", [](std::uint8_t, const std::uint8_t*, std::size_t) {},
            [](const SetupPacket&, void*, std::uint16_t& moved) {
                moved = 0;
                return 0;
            });
        std::lock_guard guard(core->lock);
        core->outputsOf[ports_[index]->device().hostDevice()] = displays_;
        return ports_[index].get();
    }
    int displaysOf(int) const override { return static_cast<int>(displays_); }
    // Destroys the port and its device with it, so the core must have been told of the removal
    // before.
    void unplug(int index) override { ports_.erase(index); }
    // Swapping empties the core's list, so each mark is handed out once.
    std::vector<ShownMark> takeShown() override {
        std::lock_guard guard(core->lock);
        std::vector<ShownMark> taken;
        taken.swap(core->shown);
        return taken;
    }
    // Copies the slot's latest picture; when nothing was shown there, `picture` is left as it was.
    bool picture(std::uint8_t slot, ShownPicture& picture) override {
        std::lock_guard guard(core->lock);
        const auto found = core->pictures.find(slot);
        if (found == core->pictures.end())
            return false;
        picture = found->second;
        return true;
    }
    std::chrono::nanoseconds ownWork() override { return std::chrono::nanoseconds(0); }

private:
    std::uint32_t displays_;
    std::map<int, std::unique_ptr<AdapterPort>> ports_;
};

} // namespace stream_job_test

using namespace stream_job_test;

class StreamJobTest : public ::testing::Test {
protected:
    StreamJobTest() { core = &standIn; }
    ~StreamJobTest() override { core = nullptr; }

    StandInCore standIn;
    CoreLibrary library{initialize, unload};
    StandInAdapters adapters;
};

TEST_F(StreamJobTest, StreamsToEveryDisplayAcrossAReplugAndEndsOnTheLastFrame) {
    StreamOptions options;
    options.seconds = 1;
    options.width = 800;
    options.height = 600;
    options.adapters = 2;
    std::ostringstream report;
    const StreamOutcome outcome = runStream(library, adapters, options, report);
    EXPECT_TRUE(outcome.ok) << report.str();
    // Two adapters of two displays, plugged twice.
    EXPECT_EQ(standIn.arrivals, 8);
    // Each of the two adapters is removed twice: once midway and once at the end.
    EXPECT_EQ(standIn.removals, 4);
    ASSERT_EQ(outcome.displays.size(), 4u);
    for (const DisplayOutcome& display : outcome.displays) {
        EXPECT_EQ(display.mode.width, 800u) << "the mode nearest the one asked";
        EXPECT_TRUE(display.showsLastFrame);
        // The score peakSignalToNoise gives identical pictures.
        EXPECT_EQ(display.psnr, 99);
        EXPECT_GT(display.lastFrame, 0u);
    }
    // The timeline holds every display and its frames shown after the replug. (Frames before the
    // unplug are not asserted: the job unplugs half-way through its time, and on a slow machine
    // or under ThreadSanitizer a display may show its first frame only later.)
    const Timeline& timeline = outcome.timeline;
    ASSERT_EQ(timeline.unplugs.size(), 1u);
    ASSERT_EQ(timeline.replugs.size(), 1u);
    EXPECT_LE(timeline.unplugs[0], timeline.replugs[0]);
    EXPECT_GT(timeline.unplugs[0], 0.0);
    ASSERT_EQ(timeline.displays.size(), 4u);
    for (const DisplayTimeline& display : timeline.displays) {
        std::uint32_t after = 0;
        for (std::size_t i = 0; i < display.slices.size(); ++i) {
            // Slices that end after the replug count, including the one it falls in: with slices
            // of 0.25 s and a replug at 0.6 s, counting starts with the slice from 0.5 to 0.75.
            const double end = static_cast<double>(i + 1) * timeline.sliceSeconds;
            if (end > timeline.replugs[0])
                after += display.slices[i].frames;
        }
        EXPECT_GT(after, 0u) << "slot " << int{display.slot};
    }
    const std::string text = report.str();
    // A frame is shown no sooner than it was presented.
    EXPECT_EQ(text.find("median -"), std::string::npos) << text;
    EXPECT_NE(text.find("unplugging every adapter mid-stream"), std::string::npos);
    EXPECT_NE(text.find("latency present->display:  median"), std::string::npos);
    EXPECT_NE(text.find("muxcoreUnload:             0"), std::string::npos);
}

// Adapter 0 comes from the first supply with two displays and adapter 1 from the second with one,
// so the job has to ask for the display count per adapter rather than assume the same for all.
TEST_F(StreamJobTest, AdaptersOfTwoSuppliesAndOfOneOrTwoDisplaysAreAllStreamedTo) {
    StandInAdapters boards(1);
    JoinedSupply joined(adapters, 1, boards);
    StreamOptions options;
    options.seconds = 1;
    options.adapters = 2;
    // Long enough that a job waiting for a display that never comes would show in the report.
    options.announceWait = std::chrono::milliseconds(3000);
    std::ostringstream report;
    const StreamOutcome outcome = runStream(library, joined, options, report);
    EXPECT_TRUE(outcome.ok) << report.str();
    EXPECT_EQ(standIn.arrivals, 6) << "three displays, plugged twice";
    ASSERT_EQ(outcome.displays.size(), 3u);
    // Counting per slot also catches two displays that were given the same one.
    std::map<std::uint8_t, int> slots;
    for (const DisplayOutcome& display : outcome.displays) {
        ++slots[display.slot];
        EXPECT_TRUE(display.showsLastFrame) << int{display.slot};
    }
    // The second supply's adapter is the job's adapter 1, whatever it calls it.
    EXPECT_EQ(slots, (std::map<std::uint8_t, int>{{0, 1}, {1, 1}, {8, 1}}));
    const std::string text = report.str();
    EXPECT_EQ(text.find("the core announced"), std::string::npos) << text;
    EXPECT_NE(text.find("(adapter 1, 800x600) last frame"), std::string::npos) << text;
}

// Plugging succeeds here, as arrived() returns 0 without calling the host, so only the wait
// running out tells the job that no display will come.
TEST_F(StreamJobTest, ACoreThatAnnouncesNoDisplayEndsTheJobAsFailed) {
    standIn.announces = false;
    StreamOptions options;
    // Keeps the test short, since the job has to wait this time out in full.
    options.announceWait = std::chrono::milliseconds(100);
    std::ostringstream report;
    const StreamOutcome outcome = runStream(library, adapters, options, report);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.noDisplay);
    EXPECT_NE(report.str().find("no display to stream to"), std::string::npos);
    EXPECT_EQ(standIn.removals, 1) << "the adapter is unplugged again";
}

} // namespace vx::host
