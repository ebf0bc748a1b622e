#pragma once
// The product's main job as a stream: the host initialises the core, plugs in simulated
// adapters, and presents the synthetic desktop at a steady rate to every display the core
// announces; midway it unplugs every adapter and plugs it in again, then it checks that each
// display ends on the last frame presented, unplugs and unloads. It prints a progress line while
// it runs and a report at the end: displays and modes, frames presented and displayed, rate,
// bytes per frame on the wire, compression, picture quality, latency and the core's processor
// time per frame.

#include "tools/vxhost/CoreLibrary.h"
#include "tools/vxhost/FrameMarker.h"
#include "tools/vxhost/PluggedAdapter.h"
#include "tools/vxhost/RunTimeline.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vx::host {

// What a display shows, as the side that receives the stream decoded it.
struct ShownPicture {
    int width = 0;
    int height = 0;
    // Red, green, blue per pixel, rows top down.
    std::vector<std::uint8_t> rgb;
};

struct ShownMark {
    FrameMark mark;
    std::chrono::steady_clock::time_point at;
    // When the core handed the host the transfer that carried the frame's last bytes; empty
    // where the supply cannot tell.
    std::optional<std::chrono::steady_clock::time_point> handed;
};

// Where the adapters come from, and what the job may see of their displays.
class AdapterSupply {
public:
    virtual ~AdapterSupply() = default;
    // A freshly plugged adapter number `index`; null, with the reason in `error`.
    virtual PluggedAdapter* plug(int index, std::string& error) = 0;
    // The displays the core is to announce for adapter `index`: its outputs with a monitor.
    virtual int displaysOf(int index) const = 0;
    // The adapter is gone from the host; the supply may drop it.
    virtual void unplug(int index) = 0;
    // Marks the displays came to show since the last call, in order; empty where the supply
    // cannot see the displays.
    virtual std::vector<ShownMark> takeShown() = 0;
    // The picture of the display showing that slot now; false where none can be seen.
    virtual bool picture(std::uint8_t slot, ShownPicture& picture) = 0;
    // Processor time the supply itself spent (decoding the stream in this process).
    virtual std::chrono::nanoseconds ownWork() = 0;
};

struct StreamOptions {
    double seconds = 10;
    // The mode asked of every display: the announced mode nearest to it is taken.
    int width = 1920;
    int height = 1080;
    int adapters = 1;
    int framesPerSecond = 60;
    bool replug = true;
    // Ends as soon as every display is announced. Long enough for a sanitised build on a
    // two-core machine, where both displays of an adapter took up to 14 s, that also waits out
    // a lock a crashed process left in the shared instrumentation directory (5 s).
    std::chrono::milliseconds announceWait{30000};
    // How long the displays may take to show the last frame after the stream stopped.
    std::chrono::milliseconds settleWait{5000};
};

// One display's end state, for the pictures the caller writes.
struct DisplayOutcome {
    std::uint8_t slot = 0;
    std::uint32_t target = 0;
    _MUXCOREDDI_MODE mode{};
    std::uint64_t lastFrame = 0;
    // The last frame as presented (red, green, blue), and as the display shows it.
    ShownPicture presented;
    ShownPicture shown;
    bool shownKnown = false;
    double psnr = 0;
    bool showsLastFrame = false;
};

struct StreamOutcome {
    bool ok = false;
    // The adapters were plugged in but the core announced no display for them.
    bool noDisplay = false;
    std::vector<DisplayOutcome> displays;
    // Each display's rate and latency over the run, with the unplug and the replug.
    Timeline timeline;
};

StreamOutcome runStream(const CoreLibrary& core, AdapterSupply& supply,
                        const StreamOptions& options, std::ostream& report);

// Peak signal-to-noise ratio in decibels of two pictures of one size; 99 for identical ones.
double peakSignalToNoise(const ShownPicture& a, const ShownPicture& b);

} // namespace vx::host
