/*
 * Runs a whole streaming session against the core and judges it. run starts the core, plugAll and
 * openDisplays build the displays, a paced loop alternates presentAll and collectShown, and
 * settle, finish, unplugAll and summary close the session. Present times and shown marks meet in
 * maps keyed by slot and by the low 24 bits of the frame number, which yields the latencies. The
 * order matters: displays are released before their adapters are removed, pictures are taken
 * before the last unplug, and the report comes after it because unplugging adds up the wire bytes.
 */
#include "tools/vxhost/StreamJob.h"

#include "tools/vxhost/Host.h"
#include "tools/vxhost/HostMonitors.h"
#include "tools/vxhost/InstalledBranding.h"
#include "tools/vxhost/Percentile.h"
#include "tools/vxhost/StreamDisplay.h"

#include "os/ProcessUsage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <thread>

namespace vx::host {

namespace stream_job {

using Clock = std::chrono::steady_clock;
// Outputs an adapter can have: a display's slot is its adapter's number times this plus its
// output's index, the same across unplugging and plugging in again.
constexpr int SlotsPerAdapter = 8;
// The least quality a display's last picture may have against the frame presented: the
// encoder is lossy, a wrong or stale picture is far below it.
constexpr double LeastPsnr = 30;
// The time slices of the run's timeline: a few frames each, short enough that a stall shows.
constexpr auto TimelineSlice = std::chrono::milliseconds(250);

// The value with that many decimals.
std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(decimals);
    text << value;
    return text.str();
}

// The distance adds the differences in width and height, plus 1 for a refresh other than 60, so
// refresh hardly does more than break ties. For 1920x1080, the same size at 60 scores 0, at 75 it
// scores 1, and 1680x1050 at 60 scores 240 + 30 = 270. Among equals the first listed wins; an
// empty list gives the size asked for at 60.
_MUXCOREDDI_MODE nearestMode(const std::vector<_MUXCOREDDI_MODE>& modes, int width, int height) {
    if (modes.empty())
        return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 60};
    const auto distance = [&](const _MUXCOREDDI_MODE& mode) {
        return std::abs(static_cast<long>(mode.width) - width) +
               std::abs(static_cast<long>(mode.height) - height) + (mode.refresh == 60 ? 0 : 1);
    };
    return *std::min_element(modes.begin(), modes.end(),
                             [&](const _MUXCOREDDI_MODE& a, const _MUXCOREDDI_MODE& b) {
                                 return distance(a) < distance(b);
                             });
}

// Builds the reference picture pixel by pixel from the desktop itself, not from a surface, so that
// the comparison does not depend on the incremental repainting. The desktop gives blue, green,
// red; the picture wants the reverse.
ShownPicture wholeFrame(const SyntheticDesktop& desktop, std::uint64_t frame) {
    ShownPicture picture;
    picture.width = desktop.width();
    picture.height = desktop.height();
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    std::size_t at = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            std::uint8_t bgr[3];
            desktop.pixel(frame, x, y, bgr);
            picture.rgb[at++] = bgr[2];
            picture.rgb[at++] = bgr[1];
            picture.rgb[at++] = bgr[0];
        }
    }
    return picture;
}

// The job's state between its steps.
class Stream {
public:
    Stream(const CoreLibrary& core, AdapterSupply& supply, const StreamOptions& options,
           std::ostream& out)
        : host_(core), supply_(supply), options_(options), out_(out) {}

    StreamOutcome run();

private:
    bool plugAll();
    bool unplugAll();
    bool openDisplays();
    void presentAll(std::uint64_t frame);
    void collectShown();
    void progress(Clock::time_point started, bool last);
    bool settle();
    void finish(StreamOutcome& outcome);
    void summary(double seconds, const StreamOutcome& outcome);
    void displayLine(double seconds, const DisplayOutcome& display);

    // Declared before the displays and so destroyed after them: they keep a reference to the entry
    // table obtained from it.
    Host host_;
    AdapterSupply& supply_;
    const StreamOptions& options_;
    std::ostream& out_;
    // Indexed by adapter number. Null means not plugged in, which lets unplugAll clean up after a
    // plugAll that stopped halfway.
    std::vector<PluggedAdapter*> ports_;
    std::vector<std::unique_ptr<StreamDisplay>> displays_;
    // The surfaces of displays unplugged: the core may still read a frame presented before the
    // release until it lets the display go, which the host cannot see from here, so they live
    // until the core is unloaded.
    std::vector<std::unique_ptr<StreamDisplay>> retired_;
    // Ties a display arrival, which names its device, back to the adapter number. Entries go when
    // the adapter is unplugged, since a later device may have the same address.
    std::map<void*, int> adapterOfDevice_;
    // Per slot: when each frame was presented, and which frames were seen shown.
    std::map<std::uint8_t, std::map<std::uint32_t, Clock::time_point>> presented_;
    // Holds the first sighting of each frame; repeated marks do not change it.
    std::map<std::uint8_t, std::map<std::uint32_t, Clock::time_point>> shown_;
    // The latest mark matched to a presented frame, in its 24-bit form, so compare it with a
    // masked frame number.
    std::map<std::uint8_t, std::uint32_t> lastShown_;
    std::vector<double> latencies_;
    // From the present to the core's handing the host the frame's last bytes, where seen.
    std::vector<double> handedLatencies_;
    std::map<std::uint8_t, std::vector<double>> slotLatencies_;
    // From the first frame presented on.
    std::optional<RunTimeline> timeline_;
    std::map<std::uint8_t, std::uint64_t> slotFrames_;
    std::map<int, std::uint64_t> adapterWireBytes_;
    std::uint64_t framesPresented_ = 0;
    std::uint64_t failedAcquires_ = 0;
    std::uint64_t damagedPixels_ = 0;
    std::uint64_t wireBytes_ = 0;
    std::uint64_t lastFrame_ = 0;
    std::chrono::nanoseconds painting_{0};
    // Display lines already printed, so that a display coming back unchanged after the replug is
    // not listed again.
    std::vector<std::string> modesSeen_;
    // Cleared by a failed unplug or replug and never set again; run combines it with the other
    // checks for the verdict.
    bool ok_ = true;
};

bool Stream::plugAll() {
    ports_.assign(static_cast<std::size_t>(options_.adapters), nullptr);
    for (int i = 0; i < options_.adapters; ++i) {
        std::string error;
        PluggedAdapter* port = supply_.plug(i, error);
        if (port == nullptr) {
            out_ << "  adapter " << i << " could not be plugged in: " << error << "\n";
            return false;
        }
        // The port is recorded before the core hears of the arrival, so that unplugAll also takes
        // away an adapter the core refused. On failure the ports plugged so far stay as they are,
        // and the caller has to call unplugAll.
        ports_[static_cast<std::size_t>(i)] = port;
        adapterOfDevice_[port->device().hostDevice()] = i;
        const std::int32_t result = host_.entry().ddiUsbDeviceArrived(port->device().hostDevice());
        if (result != 0) {
            out_ << "  adapter " << i << " refused by the core: " << result << "\n";
            return false;
        }
    }
    return true;
}

bool Stream::unplugAll() {
    bool all = true;
    // The surfaces are released first, while the core still knows the targets; after the device
    // removal below it may not.
    for (auto& display : displays_) {
        display->release();
        retired_.push_back(std::move(display));
    }
    displays_.clear();
    for (int i = 0; i < static_cast<int>(ports_.size()); ++i) {
        PluggedAdapter* port = ports_[static_cast<std::size_t>(i)];
        if (port == nullptr)
            continue;
        // The core is told of the removal first, then the pending writes get up to 2 s to end, so
        // that the byte count takes in the last transfers. The port must not be used after
        // supply_.unplug, which may drop it, so everything needed from it is read before. A failed
        // removal spoils the result but does not keep the other adapters from being unplugged.
        const std::int32_t result = host_.entry().ddiUsbDeviceRemoved(port->device().hostDevice());
        all = all && result == 0;
        port->device().waitWritesDone(std::chrono::milliseconds(2000));
        wireBytes_ += port->wireBytes();
        // Added to, not assigned: with a replug the adapter passes here twice, and its total
        // covers both halves of the run.
        adapterWireBytes_[i] += port->wireBytes();
        adapterOfDevice_.erase(port->device().hostDevice());
        supply_.unplug(i);
        ports_[static_cast<std::size_t>(i)] = nullptr;
    }
    // The displays of the adapters depart as the core lets them go.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Polls every 10 ms for at most 5 s. The list is read once more afterwards, so a display let
    // go right at the deadline still counts as released.
    while (!HostMonitors::instance().liveArrivals().empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A display the core never let go of must not be taken for one of the next adapter, whose
    // device may sit where the old one was.
    const bool released = HostMonitors::instance().liveArrivals().empty();
    if (!released)
        out_ << "  the core still holds displays of the adapters unplugged\n";
    HostMonitors::instance().clear();
    return all && released;
}

// Waits for the announced displays, opens a StreamDisplay for each arrival from a known adapter
// and gives it its slot. Fewer displays than wanted are reported but still streamed to; the result
// is false when there is none at all. Call it after plugAll, which fills the device map used here.
bool Stream::openDisplays() {
    HostMonitors& monitors = HostMonitors::instance();
    std::size_t wanted = 0;
    for (int i = 0; i < options_.adapters; ++i)
        wanted += static_cast<std::size_t>(supply_.displaysOf(i));
    const auto deadline = Clock::now() + options_.announceWait;
    std::vector<MonitorArrival> live;
    while (Clock::now() < deadline) {
        live = monitors.liveArrivals();
        if (live.size() >= wanted)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Read again because the loop may have ended on the deadline, or not have run at all with a
    // wait of zero.
    live = monitors.liveArrivals();
    for (const MonitorArrival& arrival : live) {
        const auto adapter = adapterOfDevice_.find(arrival.hostDevice);
        if (adapter == adapterOfDevice_.end())
            continue;
        // Adapter 1 with output 2 gets slot 1 * 8 + 2 = 10. Eight bits have room for adapters 0 to
        // 31, and output indexes must stay below 8 or two displays would share a slot.
        const auto slot =
            static_cast<std::uint8_t>(adapter->second * SlotsPerAdapter + arrival.outputIndex);
        const std::vector<_MUXCOREDDI_MODE> modes = host_.modes(arrival.target);
        const _MUXCOREDDI_MODE mode = nearestMode(modes, options_.width, options_.height);
        displays_.push_back(
            std::make_unique<StreamDisplay>(host_.entry(), arrival.target, slot, mode));
        // Taken from the display and not from the mode chosen above, because the desktop may have
        // raised the size.
        const _MUXCOREDDI_MODE& used = displays_.back()->mode();
        const std::string line = "display " + std::to_string(arrival.target) + " (adapter " +
                                 std::to_string(adapter->second) + ", output " +
                                 std::to_string(arrival.outputIndex) +
                                 "): " + std::to_string(modes.size()) + " modes, streaming " +
                                 std::to_string(used.width) + "x" + std::to_string(used.height) +
                                 "@" + std::to_string(used.refresh);
        if (std::find(modesSeen_.begin(), modesSeen_.end(), line) == modesSeen_.end()) {
            modesSeen_.push_back(line);
            out_ << "  " << line << "\n";
        }
    }
    if (displays_.size() < wanted)
        out_ << "  the core announced " << displays_.size() << " of " << wanted << " displays\n";
    return !displays_.empty();
}

void Stream::presentAll(std::uint64_t frame) {
    for (const auto& display : displays_) {
        const PresentResult result = display->present(frame);
        painting_ += result.painting;
        // A failed acquire is not tried again: this display skips the frame, and its next present
        // covers the changes it missed.
        if (!result.presented) {
            ++failedAcquires_;
            continue;
        }
        ++framesPresented_;
        ++slotFrames_[display->slot()];
        damagedPixels_ += result.damagedPixels;
        // Marks are looked up by 24 bits, so the key is cut to match: frame 16777217 is filed
        // under 1.
        presented_[display->slot()][static_cast<std::uint32_t>(frame & 0xFFFFFF)] =
            result.presentedAt;
    }
    lastFrame_ = frame;
}

// Matches the marks seen since the last call with the present times. Marks whose slot or frame was
// never presented are dropped, as there is no time to measure from.
void Stream::collectShown() {
    for (const ShownMark& shown : supply_.takeShown()) {
        const auto slot = presented_.find(shown.mark.slot);
        if (slot == presented_.end())
            continue;
        const auto frame = slot->second.find(shown.mark.frame);
        if (frame == slot->second.end())
            continue;
        lastShown_[shown.mark.slot] = shown.mark.frame;
        // emplace succeeds for the first sighting alone, so a frame gives one latency per slot
        // however often its mark is reported. A frame presented at 100 ms and first seen at 112 ms
        // adds 12.
        if (shown_[shown.mark.slot].emplace(shown.mark.frame, shown.at).second) {
            const double latency =
                std::chrono::duration<double, std::milli>(shown.at - frame->second).count();
            latencies_.push_back(latency);
            slotLatencies_[shown.mark.slot].push_back(latency);
            if (timeline_)
                timeline_->noteShown(shown.mark.slot, shown.at, latency);
            if (shown.handed)
                handedLatencies_.push_back(
                    std::chrono::duration<double, std::milli>(*shown.handed - frame->second)
                        .count());
        }
    }
}

void Stream::progress(Clock::time_point started, bool last) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::size_t shown = 0;
    for (const auto& [slot, frames] : shown_)
        shown += frames.size();
    // The rate is an average over the displays open now: 600 frames to 2 displays in 5 s are 300
    // each, or 60 fps. The carriage return below overwrites the previous line, and the trailing
    // spaces cover what is left of a longer one.
    const double perDisplay = displays_.empty() ? 0
                                                : static_cast<double>(framesPresented_) /
                                                      static_cast<double>(displays_.size());
    out_ << "\r  " << (fixed(elapsed, 1) + " s") << ": " << framesPresented_
         << " frames presented, " << shown << " displayed, "
         << fixed(elapsed > 0 ? perDisplay / elapsed : 0, 1) << " fps per display   "
         << (last ? "\n" : "") << std::flush;
}

// Waits until each display shows the frame last presented to it, or settleWait has passed. Marks
// are collected before the clock is checked, so even a wait of zero looks once. A display that was
// never presented to, or whose marks cannot be seen, uses up the whole wait and gives false; run
// ignores that result when no display's picture is known.
bool Stream::settle() {
    const auto deadline = Clock::now() + options_.settleWait;
    for (;;) {
        collectShown();
        bool all = true;
        for (const auto& display : displays_) {
            const auto shown = lastShown_.find(display->slot());
            // Both sides are in 24-bit form; comparing with the full frame number would fail from
            // frame 16777216 on.
            all = all && display->lastPresented() && shown != lastShown_.end() &&
                  shown->second == (*display->lastPresented() & 0xFFFFFF);
        }
        if (all || Clock::now() >= deadline)
            return all;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Must run before the last unplugAll, which empties displays_ and unplugs the adapters whose
// pictures are fetched here. Without a picture the psnr keeps its 0, so shownKnown has to be
// checked before it is judged.
void Stream::finish(StreamOutcome& outcome) {
    for (const auto& display : displays_) {
        DisplayOutcome result;
        result.slot = display->slot();
        result.target = display->target();
        result.mode = display->mode();
        result.lastFrame = display->lastPresented().value_or(0);
        result.presented = wholeFrame(display->desktop(), result.lastFrame);
        result.shownKnown = supply_.picture(display->slot(), result.shown);
        if (result.shownKnown)
            result.psnr = peakSignalToNoise(result.presented, result.shown);
        const auto shown = lastShown_.find(display->slot());
        result.showsLastFrame =
            shown != lastShown_.end() && shown->second == (result.lastFrame & 0xFFFFFF);
        outcome.displays.push_back(std::move(result));
    }
}

void Stream::summary(double seconds, const StreamOutcome& outcome) {
    std::size_t shown = 0;
    for (const auto& [slot, frames] : shown_)
        shown += frames.size();
    // At least 1 here and for the displays, so that a run without frames prints zeros and does not
    // divide by zero.
    const double frames = static_cast<double>(std::max<std::uint64_t>(framesPresented_, 1));
    const std::size_t displays = std::max<std::size_t>(outcome.displays.size(), 1);
    out_ << "  frames presented:          " << framesPresented_ << " to " << outcome.displays.size()
         << " displays (" << failedAcquires_ << " buffers not ready in time)\n";
    out_ << "  frames per second:         "
         << fixed(static_cast<double>(framesPresented_) / static_cast<double>(displays) / seconds,
                  1)
         << " per display, asked " << options_.framesPerSecond << "\n";
    out_ << "  bytes per frame on wire:   " << fixed(static_cast<double>(wireBytes_) / frames, 0)
         << " (" << wireBytes_ << " bytes in all)\n";
    // Changed pixels count 3 bytes each: 1,000,000 of them sent in 150,000 bytes make 3,000,000 /
    // 150,000 = 20.0 : 1. With nothing on the wire there is no ratio to print.
    if (wireBytes_ > 0)
        out_ << "  compression:               "
             << (fixed(static_cast<double>(damagedPixels_) * 3 / static_cast<double>(wireBytes_),
                       1) +
                 " : 1")
             << " (changed pixels at 24 bits against the bytes sent)\n";
    // One matched mark or one known picture is enough. Without either, zero frames displayed would
    // read as a failure, so the report says they cannot be seen.
    const bool sees =
        !shown_.empty() || std::any_of(outcome.displays.begin(), outcome.displays.end(),
                                       [](const DisplayOutcome& d) { return d.shownKnown; });
    if (sees) {
        out_ << "  frames displayed:          " << shown << " of " << framesPresented_
             << " presented (frames overtaken by the next one are not shown)\n";
        out_ << "  latency present->display:  median " << fixed(percentile(latencies_, 0.5), 1)
             << " ms, 99th percentile " << fixed(percentile(latencies_, 0.99), 1) << " ms\n";
        if (!handedLatencies_.empty())
            out_ << "  latency present->handed:   median "
                 << fixed(percentile(handedLatencies_, 0.5), 1) << " ms, 99th percentile "
                 << fixed(percentile(handedLatencies_, 0.99), 1)
                 << " ms (to the core's handing the host the frame's last bytes)\n";
        for (const DisplayOutcome& display : outcome.displays)
            displayLine(seconds, display);
    } else {
        out_ << "  frames displayed:          not seen from this process (the simulator keeps "
                "the pictures)\n";
    }
}

// One display's own share: its rate and latency, and the bytes per frame of its adapter, whose
// displays share the wire.
void Stream::displayLine(double seconds, const DisplayOutcome& display) {
    // Undoes the slot formula of openDisplays: slot 10 / 8 gives adapter 1.
    const int adapter = display.slot / SlotsPerAdapter;
    std::uint64_t adapterFrames = 0;
    // The wire bytes are known per adapter, so they are divided by the frames of all its displays:
    // 6,000,000 bytes for two displays of 600 frames each make 5000 bytes per frame, printed alike
    // for both.
    for (const auto& [slot, frames] : slotFrames_)
        if (slot / SlotsPerAdapter == adapter)
            adapterFrames += frames;
    const auto frames = slotFrames_.find(display.slot);
    const std::uint64_t presented = frames != slotFrames_.end() ? frames->second : 0;
    const auto latencies = slotLatencies_.find(display.slot);
    // A named empty list for the reference below to bind to when the slot has no latencies; it has
    // to live as long as that reference.
    const std::vector<double> none;
    const std::vector<double>& own = latencies != slotLatencies_.end() ? latencies->second : none;
    out_ << "  display " << display.target << " (adapter " << adapter << ", " << display.mode.width
         << "x" << display.mode.height << ") last frame " << display.lastFrame << ": "
         << (display.showsLastFrame ? "shown" : "NOT shown") << ", PSNR "
         << (display.shownKnown ? (fixed(display.psnr, 1) + " dB") : std::string("unknown")) << "; "
         << fixed(static_cast<double>(presented) / seconds, 1) << " fps, "
         << fixed(static_cast<double>(adapterWireBytes_[adapter]) /
                      static_cast<double>(std::max<std::uint64_t>(adapterFrames, 1)),
                  0)
         << " bytes per frame, latency median "
         << (own.empty() ? std::string("unknown")
                         : fixed(percentile(own, 0.5), 1) + " ms, 99th percentile " +
                               fixed(percentile(own, 0.99), 1) + " ms")
         << "\n";
}

StreamOutcome Stream::run() {
    StreamOutcome outcome;
    HostMonitors& monitors = HostMonitors::instance();
    // Drops arrivals left from an earlier run in this process, before the core starts and can
    // announce new ones.
    monitors.clear();
    monitors.setPrinter(nullptr);
    const std::int32_t started = host_.initialize();
    if (started != 0) {
        out_ << "  the core did not start: " << started << "\n";
        return outcome;
    }
    const bool plugged = plugAll();
    if (!plugged || !openDisplays()) {
        out_ << "  no display to stream to\n";
        // Set when plugging worked and no display came; an adapter that failed to plug in is a
        // different failure and leaves it false. unplugAll copes with both, as it skips the ports
        // that are null.
        outcome.noDisplay = plugged;
        unplugAll();
        host_.unload();
        return outcome;
    }

    // 60 frames per second give 16,666,666 ns. A rate of zero or below is taken as 1, which avoids
    // a division by zero.
    const auto period =
        std::chrono::nanoseconds(1000000000LL / std::max(options_.framesPerSecond, 1));
    const auto begin = Clock::now();
    const auto end =
        begin + std::chrono::nanoseconds(static_cast<std::int64_t>(options_.seconds * 1e9));
    const auto middle = begin + (end - begin) / 2;
    timeline_.emplace(begin, TimelineSlice);
    const os::ProcessTimes cpuBefore = os::currentProcessTimes();
    const std::chrono::nanoseconds ownBefore = supply_.ownWork();
    // Starts as done when no replug is asked for, so the step in the middle is skipped.
    bool replugged = !options_.replug;
    auto nextTick = begin;
    auto nextProgress = begin + std::chrono::seconds(1);
    std::uint64_t frame = 0;
    while (Clock::now() < end) {
        presentAll(frame++);
        collectShown();
        if (!replugged && Clock::now() >= middle) {
            replugged = true;
            out_ << "\n  unplugging every adapter mid-stream, and plugging it in again\n";
            timeline_->markUnplug(Clock::now());
            // The call stands first on purpose: with ok_ in front, an earlier failure would
            // short-circuit the expression and the adapters would not be unplugged.
            ok_ = unplugAll() && ok_;
            // The displays opened here hold no frame yet, so their first present covers the whole
            // desktop. The frame counter runs on across the replug, which keeps new marks apart
            // from those of the first half.
            if (!plugAll() || !openDisplays()) {
                out_ << "  the adapters did not come back\n";
                ok_ = false;
                break;
            }
            timeline_->markReplug(Clock::now());
            // The displays plugged in again get a frame at once, however long the plugging took.
            presentAll(frame++);
        }
        if (Clock::now() >= nextProgress) {
            progress(begin, false);
            nextProgress += std::chrono::seconds(1);
        }
        // A late frame is not made up for: the next one follows its own slot.
        nextTick = std::max(nextTick + period, Clock::now() - period);
        // With a 16 ms period, a tick due at 116 ms and the clock at 166 ms, nextTick becomes 150
        // ms: the sleep returns at once and the lateness carried on is one period at most. Without
        // that limit a long replug would be followed by a burst of frames.
        std::this_thread::sleep_until(nextTick);
    }
    progress(begin, true);
    // Taken before settle, so that waiting for the last frame does not lower the reported rates.
    // Time spent on the replug is included.
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const bool settled = settle();
    // Cut after settle, so that frames shown during the wait are still in the timeline.
    outcome.timeline = timeline_->slices(Clock::now());
    // Both processor readings are taken before finish, whose rebuilding and comparing of pictures
    // would otherwise be charged to the core.
    const os::ProcessTimes cpuAfter = os::currentProcessTimes();
    const std::chrono::nanoseconds own = supply_.ownWork() - ownBefore;
    finish(outcome);
    // Unplugging counts the wire bytes of the ports still plugged in.
    ok_ = unplugAll() && ok_;
    const std::int32_t unloaded = host_.unload();

    summary(seconds, outcome);
    const std::chrono::nanoseconds processor = os::processorTimeBetween(cpuBefore, cpuAfter);
    // What remains of the process's time once the known shares are taken off: 12 s less 3 s of
    // painting and 4 s of supply work leave 5 s, which over 1000 frames is 5.00 ms each. Other
    // work of the host, such as pacing and progress output, stays in the figure.
    const auto core = processor - painting_ - own;
    out_ << "  core processor time:       "
         << (fixed(std::chrono::duration<double, std::milli>(core).count() /
                       static_cast<double>(std::max<std::uint64_t>(framesPresented_, 1)),
                   2) +
             " ms per frame")
         << " (the process's "
         << (fixed(std::chrono::duration<double>(processor).count(), 1) + " s")
         << " less the host's painting and the simulated adapters' decoding)\n";
    out_ << "  muxcoreUnload:             " << unloaded << "\n";
    const bool seen = std::any_of(outcome.displays.begin(), outcome.displays.end(),
                                  [](const DisplayOutcome& d) { return d.shownKnown; });
    const bool faithful =
        std::all_of(outcome.displays.begin(), outcome.displays.end(), [](const DisplayOutcome& d) {
            // A display without a known picture passes, since there is nothing to judge. A known
            // one has to show the last frame and reach LeastPsnr: the mark alone would let a
            // damaged picture through.
            return !d.shownKnown || (d.showsLastFrame && d.psnr >= LeastPsnr);
        });
    // settled and faithful count just where a picture was seen. Requiring a presented frame keeps
    // a run that streamed nothing from passing.
    outcome.ok = ok_ && unloaded == 0 && framesPresented_ > 0 && (!seen || (settled && faithful));
    return outcome;
}

} // namespace stream_job

StreamOutcome runStream(const CoreLibrary& core, AdapterSupply& supply,
                        const StreamOptions& options, std::ostream& report) {
    // The adapters are named through the branding tables of an installed machine.
    if (std::string error; !installBrandingTables(error))
        report << "  the branding tables were not written: " << error << "\n";
    // The stream keeps references to supply, options and report, so all three must outlive the
    // run; the call here ensures that.
    stream_job::Stream stream(core, supply, options, report);
    return stream.run();
}

// Averages the squared byte differences over all channels and sets them against the peak of 255.
// If every byte is off by 1, the mean is 1 and the result 10 * log10(65025), about 48.1 dB; 30 dB
// matches a typical error of about 8. Pictures of different size, or empty ones, give 0, which
// falls below LeastPsnr and so fails the check in run.
double peakSignalToNoise(const ShownPicture& a, const ShownPicture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 0;
    double squares = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const double difference = static_cast<double>(a.rgb[i]) - static_cast<double>(b.rgb[i]);
        squares += difference * difference;
    }
    // Identical pictures have a mean of 0, which the formula would divide by.
    if (squares == 0)
        return 99;
    const double mean = squares / static_cast<double>(a.rgb.size());
    return 10 * std::log10(255.0 * 255.0 / mean);
}

} // namespace vx::host
