#pragma once
// The soak: the host streams to two simulated adapters and unplugs and plugs them in again at
// random moments (between frames, while transfers are in flight, while a request is under way,
// while the adapter starts, while its teardown runs), and stalls one of them at random for 0.5 to
// 5 s. It checks that every adapter plugged in again announces its displays, that the adapter
// left plugged keeps streaming meanwhile, that a stalled adapter resumes, that every display ends
// on the last frame presented and that the core unloads; displays announced again while their
// adapter stays plugged are set up again, as a host does, and counted. The seed is printed first:
// one seed gives one sequence of choices (the moments themselves follow the machine's pace).

#include "tools/nazosim/demo/InProcessAdapters.h"
#include "tools/vxhost/CoreLibrary.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

namespace vx::nazosim {

struct SoakOptions {
    std::uint64_t seed = 1;
    double seconds = 60;
    int width = 640;
    int height = 480;
    int framesPerSecond = 30;
    bool stalls = true;
    // Unplugs and replugs of the adapters at random moments; without them only stalls happen.
    bool unplugs = true;
    // At the end adapter 0 stops reading for good and the core is unloaded with it plugged, as
    // a host unloads beside an adapter that never answers again.
    bool stallForever = false;
    // How long an adapter plugged in again may take to announce its displays.
    std::chrono::milliseconds announceWait{20000};
    // The fault whose mend is still to come, the neighbour's stops, is counted and printed but
    // does not fail the run.
    bool toleratesKnownFaults = false;
    // How long without a tick of the host's loop counts as a hang (the program then aborts).
    std::chrono::milliseconds hangLimit{60000};
    // Every time limit of the run is this many times as long: for a build that runs several
    // times slower (ThreadSanitizer), whose run looks for races rather than measuring times.
    int patience = 1;
};

struct SoakCounts {
    std::uint64_t cycles = 0;
    std::uint64_t betweenFrames = 0;
    std::uint64_t midTransfer = 0;
    std::uint64_t midRequest = 0;
    std::uint64_t duringStart = 0;
    std::uint64_t duringStop = 0;
    // Arrivals whose displays were not all announced in time.
    std::uint64_t notAnnounced = 0;
    // Times the displays of an adapter were announced again while it stayed plugged (a display
    // of its previous arrival taken for this one's would do it): a fault, even with known faults
    // tolerated.
    std::uint64_t announcedAgain = 0;
    // Windows of a second (longer at a sanitised build's pace), while the other adapter was
    // out, in which a display of the adapter left plugged showed no new frame.
    std::uint64_t neighbourChecks = 0;
    std::uint64_t neighbourStops = 0;
    std::uint64_t stalls = 0;
    std::uint64_t stallsNotResumed = 0;
    // From an arrival to the first frame one of its displays showed, milliseconds.
    std::vector<double> replugTimes;
    // Frames per second shown during stalls, by the stalled adapter's displays and the others'.
    double stalledRate = 0;
    double neighbourRateDuringStalls = 0;
    bool settled = false;
    std::int32_t unloaded = -1;
    double unloadMilliseconds = 0;
};

// Runs the soak against the core; the outcome's counts are printed as they are known.
SoakCounts runSoak(const host::CoreLibrary& core, const SoakOptions& options, std::ostream& out);

// Whether the counts are those of a sound run.
bool soakPassed(const SoakCounts& counts, const SoakOptions& options);

} // namespace vx::nazosim
