/*
 * Streams to two simulated adapters while unplugging, replugging and stalling them at random, and
 * counts what goes wrong. Soak::run is the loop: each round ends a finished removal, moves the
 * adapters through their phases, gathers the markers shown, checks the undisturbed adapter and may
 * start the next event. Each adapter has a presenting thread, some removals run on threads of
 * their own, and a watchdog aborts the process when the loop stands still. The seed repeats the
 * random draws, not the timing. runSoak prints the counts and soakPassed judges them.
 */
#include "tools/nazosim/demo/Soak.h"

#include "tools/vxhost/Host.h"
#include "tools/vxhost/HostMonitors.h"
#include "tools/vxhost/StreamDisplay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace vx::nazosim {

namespace soak {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// other() and the calls of shownOf(1 - index) hold for exactly two adapters; a third would need
// another notion of neighbour.
constexpr int Adapters = 2;
// A display's slot is its adapter's number times this plus its output's index.
constexpr int SlotsPerAdapter = 8;
// A display showing no new frame for this long, while its adapter is plugged in and not
// stalled, has stopped.
constexpr auto NeighbourWindow = std::chrono::seconds(1);
// On a sanitised build on two cores the displays show about a frame a second, and a second
// without a new one is that pace, not a stop: the window holds at least this many of the
// frames a display has been showing on average since the start.
constexpr double FramesPerNeighbourWindow = 4;
// How long an adapter stalled for good is streamed to before the end.
constexpr std::chrono::seconds StallForeverLead{3};
// How long a stalled adapter may take to show frames again once it takes bytes again.
constexpr auto ResumeLimit = std::chrono::seconds(5);
// How long the displays may take to show the last frame once the host stopped presenting.
constexpr auto SettleLimit = std::chrono::seconds(10);
// A replug slower than this is noted with its arrival's time.
constexpr Milliseconds SlowReplug{1000};

// The point at which an unplug strikes. MidTransfer and MidRequest remove the adapter on another
// thread while the host's loop goes on; the rest do it within the loop. DuringStart is chosen in
// watchArrival, the others in maybeEvent.
enum class Moment { BetweenFrames, MidTransfer, MidRequest, DuringStart, DuringStop };

const char* nameOf(Moment moment) {
    switch (moment) {
    case Moment::BetweenFrames:
        return "between frames";
    case Moment::MidTransfer:
        return "mid-transfer";
    case Moment::MidRequest:
        return "mid-request";
    case Moment::DuringStart:
        return "during start";
    case Moment::DuringStop:
        return "during stop";
    }
    return "?";
}

// Takes a copy, as it sorts. An even count gives the upper of the middle two: 10, 20, 30, 40 gives
// 30. No values give 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What was shown for one display slot since the start of the run. It is not reset when the adapter
// is replugged, so readers compare its count with an earlier reading. shownAny tells a shown frame
// 0 from no frame at all.
struct Slot {
    std::uint32_t lastShown = 0;
    bool shownAny = false;
    std::uint64_t shownCount = 0;
    Clock::time_point lastShownAt;
};

// One adapter as the host sees it, kept by the loop's thread. The presenter reads `displays`
// without a lock, so that list may change only while no presenter runs: after stopPresenting and
// before startPresenting.
struct Adapter {
    // Out until plugAt, Arriving until all its displays are announced, Plugged until drop. During
    // a concurrent removal it stays Plugged, and concurrentAdapter_ tells the difference.
    enum Phase { Out, Arriving, Plugged } phase = Out;
    host::AdapterPort* port = nullptr;
    void* hostDevice = nullptr;
    Clock::time_point arrivedAt;
    // Out: when it is plugged in again.
    Clock::time_point plugAt;
    // Arriving: an unplug while it starts, at that time.
    std::optional<Clock::time_point> unplugWhileStarting;
    // Set at the arrival and cleared by the first marker collected once Plugged. It ends the
    // replug measurement and holds back further events until then.
    bool awaitingFirstFrame = false;
    std::vector<std::unique_ptr<host::StreamDisplay>> displays;
    // The announcements the displays were set up for, in order.
    std::vector<std::uint64_t> announcements;
    // Stalled until then.
    std::optional<Clock::time_point> stalledUntil;
    Clock::time_point stallBegan;
    // Readings of shownOf at the start of the stall; the difference at its end is what was shown
    // during it.
    std::uint64_t shownAtStallBegin = 0;
    std::uint64_t neighbourShownAtStallBegin = 0;
    // A stall ended: the adapter must show a frame again by then.
    std::optional<Clock::time_point> resumeBy;
    std::uint64_t shownAtResume = 0;
    // The host presents to the adapter's displays on a thread of its own, as a host runs one
    // swap chain per display: a display that waits costs only its own adapter.
    std::thread presenter;
    std::atomic<bool> presenting{false};
    // Goes on rising across replugs, so that a marker from before a replug is not taken for a new
    // frame. Only one presenter at a time touches it.
    std::uint64_t frame = 0;
    // It never reads again (the end of a run with stallForever).
    bool stalledForGood = false;
};

class Soak {
public:
    Soak(const host::CoreLibrary& core, const SoakOptions& options, std::ostream& out)
        : host_(core), supply_(demoAdapterDescription(options.width, options.height)),
          options_(options), out_(out), random_(options.seed) {}
    ~Soak();

    SoakCounts run();

private:
    // Both ends are included. Called on the loop's thread only, since random_ has no lock; random
    // values for other threads are drawn before those start.
    int uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool chance(int percent) { return uniform(0, 99) < percent; }
    void note(const std::string& line);

    bool plug(int index);
    // The core hears of the removal; with hardwareFirst the device has already failed its
    // transfers. Any thread.
    void remove(void* hostDevice, host::ScriptedDevice& device, bool hardwareFirst);
    // The host's side after the removal: the displays let go, the device dropped.
    void drop(int index);
    void unplug(int index, Moment moment);
    void finishConcurrent();
    void watchArrival(int index);
    void watchAnnouncedAgain(int index);
    std::vector<host::MonitorArrival> announcedOf(const Adapter& adapter) const;
    void setUpDisplays(int index, const std::vector<host::MonitorArrival>& announced);
    void startPresenting(int index);
    void stopPresenting(int index);
    void collectShown();
    void checkNeighbours();
    void stallOrResume(int index);
    void maybeEvent();
    bool settle();

    std::uint64_t shownOf(int index) const;
    Clock::duration neighbourWindow() const;
    Adapter& other(int index) { return adapters_[1 - index]; }

    host::Host host_;
    InProcessAdapters supply_;
    // Held by reference, like out_: both must outlive this object.
    const SoakOptions& options_;
    std::ostream& out_;
    std::mt19937_64 random_;
    SoakCounts counts_;
    std::array<Adapter, Adapters> adapters_;
    std::vector<std::unique_ptr<host::StreamDisplay>> retired_;
    std::map<std::uint8_t, Slot> slots_;
    // When the core was started.
    Clock::time_point started_ = Clock::now();
    Clock::time_point nextEvent_;
    Clock::time_point nextNeighbourCheck_;
    // The adapter out of the host's hands at the moment (at most one), its neighbour's count of
    // shown frames per display at the start of the window.
    std::map<std::uint8_t, std::uint64_t> windowStart_;
    // A removal running on threads of its own, the host's loop going on meanwhile.
    std::vector<std::thread> concurrent_;
    std::atomic<bool> removedConcurrently_{false};
    int concurrentAdapter_ = -1;
    std::atomic<bool> stopRequests_{false};
    std::atomic<std::int64_t> lastTick_{0};
    // What the host's loop is doing, printed with a hang.
    std::atomic<const char*> step_{"starting"};
    std::atomic<bool> finished_{false};
    std::thread watchdog_;
    // Sums over all stalls that have ended, turned into rates per display at the end of run.
    double stalledSeconds_ = 0;
    std::uint64_t stalledShown_ = 0;
    std::uint64_t neighbourShownDuringStalls_ = 0;
    std::size_t neighbourDisplaysDuringStalls_ = 0;
    std::size_t stalledDisplays_ = 0;
};

// Joins every thread, also after an early return from run, because destroying a std::thread still
// joinable ends the process. The presenters go first, as they use the displays; the watchdog may
// need up to 200 ms to see finished_.
Soak::~Soak() {
    for (int i = 0; i < Adapters; ++i)
        stopPresenting(i);
    finished_ = true;
    if (watchdog_.joinable())
        watchdog_.join();
    for (std::thread& thread : concurrent_)
        if (thread.joinable())
            thread.join();
}

void Soak::note(const std::string& line) {
    // Flushed at every line, since the watchdog's abort would lose what is still buffered.
    out_ << "  " << line << "\n" << std::flush;
}

bool Soak::plug(int index) {
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    step_ = "plugging an adapter in";
    std::string error;
    host::AdapterPort* port = supply_.plug(index, error);
    // The phase stays Out, so watchArrival tries again.
    if (port == nullptr) {
        note("adapter " + std::to_string(index) + " could not be plugged in: " + error);
        return false;
    }
    adapter.port = port;
    // This handle is how announcedOf tells the adapter's monitors from the other one's.
    adapter.hostDevice = port->device().hostDevice();
    // Taken before the core hears of the device, so that the replug time includes the core's own
    // handling of the arrival.
    adapter.arrivedAt = Clock::now();
    // Also kept when the core refuses the device: no display is announced then, and watchArrival
    // unplugs it after announceWait.
    adapter.phase = Adapter::Arriving;
    adapter.awaitingFirstFrame = true;
    const std::int32_t result = host_.entry().ddiUsbDeviceArrived(adapter.hostDevice);
    if (result != 0)
        note("adapter " + std::to_string(index) +
             " refused by the core: " + std::to_string(result));
    return result == 0;
}

void Soak::remove(void* hostDevice, host::ScriptedDevice& device, bool hardwareFirst) {
    // step_ is atomic because this may run on a removal thread while the loop sets it too. The
    // last writer wins, which is enough for the message of a hang.
    step_ = "removing an adapter";
    if (hardwareFirst)
        device.unplug();
    host_.entry().ddiUsbDeviceRemoved(hostDevice);
}

// The core must have been told of the removal before. The order inside counts: the presenter ends
// before its displays are released, and the port is destroyed last, after everything that uses its
// device.
void Soak::drop(int index) {
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    step_ = "stopping the presents to an adapter removed";
    stopPresenting(index);
    step_ = "releasing the surfaces of an adapter removed";
    // The core may still read a frame presented before the release until it lets the display
    // go, which the host cannot see from here: the surfaces live until the core is unloaded.
    for (auto& display : adapter.displays) {
        display->release();
        retired_.push_back(std::move(display));
    }
    adapter.displays.clear();
    if (adapter.stalledUntil && adapter.port != nullptr)
        adapter.port->device().setStalled(false);
    adapter.stalledUntil.reset();
    adapter.resumeBy.reset();
    step_ = "dropping an adapter removed";
    // Destroys the port and its device, so the pointers kept to them are cleared right after.
    supply_.unplug(index);
    adapter.port = nullptr;
    adapter.hostDevice = nullptr;
    adapter.phase = Adapter::Out;
    adapter.unplugWhileStarting.reset();
}

// Needs an adapter with a port and no other removal under way. Each call adds one to cycles and
// one to the count of its moment, so the five counts sum to cycles.
void Soak::unplug(int index, Moment moment) {
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    ++counts_.cycles;
    const bool hardwareFirst = chance(50);
    // Copied out for the removal thread, which then reads nothing of the Adapter that the loop may
    // change.
    void* hostDevice = adapter.hostDevice;
    host::ScriptedDevice* device = &adapter.port->device();
    // The window in which the neighbour must keep streaming opens now.
    windowStart_.clear();
    nextNeighbourCheck_ = Clock::now() + neighbourWindow();
    for (const auto& display : other(index).displays)
        windowStart_[display->slot()] = slots_[display->slot()].shownCount;
    // For a concurrent removal this time may pass before the adapter has gone; watchArrival still
    // waits for drop to set the phase to Out. The two cases that replug at once overwrite it.
    adapter.plugAt = Clock::now() + std::chrono::milliseconds(uniform(0, 400));
    switch (moment) {
    case Moment::BetweenFrames:
        ++counts_.betweenFrames;
        remove(hostDevice, *device, hardwareFirst);
        drop(index);
        break;
    case Moment::DuringStart:
        ++counts_.duringStart;
        remove(hostDevice, *device, hardwareFirst);
        drop(index);
        adapter.plugAt = Clock::now();
        break;
    case Moment::DuringStop:
        ++counts_.duringStop;
        remove(hostDevice, *device, hardwareFirst);
        drop(index);
        // Back at once, while the core is still taking the old device down.
        adapter.plugAt = Clock::now();
        break;
    case Moment::MidTransfer:
    case Moment::MidRequest: {
        if (moment == Moment::MidTransfer)
            ++counts_.midTransfer;
        else
            ++counts_.midRequest;
        // Up to 20 ms, longer than the 16.7 ms of a frame at 60 fps, so that the removal can fall
        // anywhere within a frame.
        const auto delay = std::chrono::microseconds(uniform(0, 20000));
        concurrentAdapter_ = index;
        // Cleared before the thread starts; done afterwards, it could wipe out the thread's own
        // report and the removal would never be finished.
        removedConcurrently_ = false;
        // Everything but `this` is captured by value, as unplug returns long before the thread
        // ends. The threads are joined in finishConcurrent or the destructor.
        concurrent_.emplace_back([this, hostDevice, device, hardwareFirst, delay] {
            std::this_thread::sleep_for(delay);
            remove(hostDevice, *device, hardwareFirst);
            removedConcurrently_ = true;
        });
        if (moment == Moment::MidRequest) {
            // The thread gets a copy of the targets, because the list of displays belongs to the
            // loop and is emptied by drop.
            std::vector<std::uint32_t> targets;
            for (const auto& display : adapter.displays)
                targets.push_back(display->target());
            stopRequests_ = false;
            concurrent_.emplace_back([this, targets] {
                // The host's own threads ask the displays' monitors while the adapter goes.
                for (int round = 0; round < 20 && !stopRequests_; ++round) {
                    for (const std::uint32_t target : targets) {
                        std::uint8_t bytes[16] = {};
                        // The answers are not looked at: a display on its way out may well refuse.
                        // What matters is that the calls overlap with the removal and return.
                        host_.entry().ddiDdcRead(target, 0, sizeof bytes, bytes);
                        std::uint32_t size = 0;
                        host_.entry().ddiGetEdid(target, &size, nullptr);
                        std::uint32_t count = 0;
                        host_.entry().ddiGetModes(target, &count, nullptr);
                    }
                }
            });
        }
        break;
    }
    }
}

// Called every round, and leaves at once until the removal thread has reported, so that the loop
// does not sit waiting for its delay or for the core. The joins then wait mainly for the request
// thread, which looks at its stop flag once per round of targets.
void Soak::finishConcurrent() {
    if (concurrentAdapter_ < 0 || !removedConcurrently_.load())
        return;
    // The request thread ends soon once the adapter has gone.
    stopRequests_ = true;
    step_ = "joining the host's request thread";
    for (std::thread& thread : concurrent_)
        thread.join();
    concurrent_.clear();
    const int index = concurrentAdapter_;
    concurrentAdapter_ = -1;
    // Only after the joins: the removal thread held a pointer to the device that drop destroys.
    drop(index);
}

// Takes one adapter a step further per round: plugs it in when due, unplugs it during its start if
// so planned, or sets up its displays once all are announced.
void Soak::watchArrival(int index) {
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    if (adapter.phase == Adapter::Out && Clock::now() >= adapter.plugAt &&
        concurrentAdapter_ != index) {
        // A failed plug is tried again a second later. One replug in five is planned to be pulled
        // out within 1.5 s; the plan lapses if all displays are announced first.
        if (!plug(index))
            adapter.plugAt = Clock::now() + std::chrono::seconds(1);
        else if (chance(20))
            adapter.unplugWhileStarting =
                Clock::now() + std::chrono::milliseconds(uniform(0, 1500));
        return;
    }
    if (adapter.phase != Adapter::Arriving)
        return;
    if (adapter.unplugWhileStarting && Clock::now() >= *adapter.unplugWhileStarting) {
        unplug(index, Moment::DuringStart);
        return;
    }
    const std::vector<host::MonitorArrival> own = announcedOf(adapter);
    // Waits for as many monitors as the adapter has outputs, so that its displays are set up
    // together.
    if (own.size() >= static_cast<std::size_t>(supply_.displaysOf(index))) {
        setUpDisplays(index, own);
        adapter.phase = Adapter::Plugged;
        adapter.unplugWhileStarting.reset();
        startPresenting(index);
        return;
    }
    // Counts as a failure in soakPassed. The adapter is removed and due again at once, so the run
    // goes on; this unplug is not part of cycles.
    if (Clock::now() - adapter.arrivedAt > options_.announceWait) {
        ++counts_.notAnnounced;
        note("adapter " + std::to_string(index) + " announced " + std::to_string(own.size()) +
             " of " + std::to_string(supply_.displaysOf(index)) + " displays in " +
             std::to_string(options_.announceWait.count()) + " ms; unplugged again");
        remove(adapter.hostDevice, adapter.port->device(), false);
        drop(index);
        adapter.plugAt = Clock::now();
    }
}

std::vector<host::MonitorArrival> Soak::announcedOf(const Adapter& adapter) const {
    std::vector<host::MonitorArrival> own;
    for (const host::MonitorArrival& arrival : host::HostMonitors::instance().liveArrivals())
        if (arrival.hostDevice == adapter.hostDevice)
            own.push_back(arrival);
    return own;
}

// Expects `displays` to be empty and no presenter running. It only makes the displays;
// startPresenting sets them going.
void Soak::setUpDisplays(int index, const std::vector<host::MonitorArrival>& announced) {
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    adapter.announcements.clear();
    for (const host::MonitorArrival& arrival : announced) {
        // Output 1 of adapter 1 gets slot 1 * 8 + 1 = 9, and collectShown finds the adapter again
        // as 9 / 8 = 1. An output index of 8 or more would land in the next adapter's slots.
        const auto slot = static_cast<std::uint8_t>(index * SlotsPerAdapter + arrival.outputIndex);
        _MUXCOREDDI_MODE mode{static_cast<std::uint32_t>(options_.width),
                              static_cast<std::uint32_t>(options_.height), 60};
        adapter.displays.push_back(
            std::make_unique<host::StreamDisplay>(host_.entry(), arrival.target, slot, mode));
        // Kept for watchAnnouncedAgain, which takes any other list of serials for a new
        // announcement.
        adapter.announcements.push_back(arrival.serial);
    }
}

// A host sets up every monitor announced to it, also one announced again while its adapter
// stays plugged. The core must not do that: a display of the previous arrival, added late after
// an instant replug, is not told under the new arrival, whose own displays are announced once.
void Soak::watchAnnouncedAgain(int index) {
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    if (adapter.phase != Adapter::Plugged || concurrentAdapter_ == index || adapter.stalledUntil)
        return;
    const std::vector<host::MonitorArrival> own = announcedOf(adapter);
    // With only some of the monitors live the set is incomplete, so the comparison waits for a
    // later round.
    if (own.size() < static_cast<std::size_t>(supply_.displaysOf(index)))
        return;
    std::vector<std::uint64_t> announcements;
    for (const host::MonitorArrival& arrival : own)
        announcements.push_back(arrival.serial);
    if (announcements == adapter.announcements)
        return;
    ++counts_.announcedAgain;
    note("adapter " + std::to_string(index) +
         ": its displays were announced again while it stayed plugged; set up again");
    step_ = "setting up displays announced again";
    // The presenter walks the list of displays, so it has to end before they are exchanged. The
    // old ones go to retired_, as in drop.
    stopPresenting(index);
    for (auto& display : adapter.displays) {
        display->release();
        retired_.push_back(std::move(display));
    }
    adapter.displays.clear();
    setUpDisplays(index, own);
    startPresenting(index);
}

void Soak::startPresenting(int index) {
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    adapter.presenting = true;
    // The reference stays valid because adapters_ is a fixed array and the thread is joined before
    // the object goes.
    adapter.presenter = std::thread([this, &adapter] {
        // The lower bound of 1 keeps a rate of 0 from dividing by zero; 60 frames per second give
        // 16666666 ns.
        const auto period =
            std::chrono::nanoseconds(1000000000LL / std::max(options_.framesPerSecond, 1));
        auto next = Clock::now();
        while (adapter.presenting) {
            for (const auto& display : adapter.displays)
                display->present(adapter.frame);
            ++adapter.frame;
            // A late frame is not made up for: the next one follows its own slot.
            next = std::max(next + period, Clock::now() - period);
            std::this_thread::sleep_until(next);
        }
    });
}

// Returns once a present under way has finished, after which the displays may be changed. With no
// presenter running it does nothing, so a second call is harmless.
void Soak::stopPresenting(int index) {
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    adapter.presenting = false;
    if (adapter.presenter.joinable())
        adapter.presenter.join();
}

// The only place where slots_ takes in new markers. Calling it every round keeps the counts
// current for the checks that follow it.
void Soak::collectShown() {
    for (const host::ShownMark& shown : supply_.takeShown()) {
        Slot& slot = slots_[shown.mark.slot];
        slot.lastShown = shown.mark.frame;
        slot.shownAny = true;
        ++slot.shownCount;
        slot.lastShownAt = shown.at;
        const int index = shown.mark.slot / SlotsPerAdapter;
        // A marker whose slot belongs to neither adapter, 16 or above, is counted in slots_ but
        // moves no adapter on.
        if (index >= Adapters)
            continue;
        Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
        // The phase test keeps out markers left from before the replug, which may still be
        // collected while the adapter is out or arriving and would end the measurement early.
        if (adapter.awaitingFirstFrame && adapter.phase == Adapter::Plugged) {
            adapter.awaitingFirstFrame = false;
            // Uses the time the head showed the marker, not the time of this round, which can be
            // later by the loop's period.
            const double replug = Milliseconds(shown.at - adapter.arrivedAt).count();
            counts_.replugTimes.push_back(replug);
            // Named with the arrival's time from the start, the core log's clock near enough,
            // so that the slow ones can be traced there.
            if (replug > SlowReplug.count()) {
                std::ostringstream line;
                line << "adapter " << index << " arrived at "
                     << std::chrono::duration<double>(adapter.arrivedAt - started_).count()
                     << " s showed its first frame " << replug << " ms later";
                note(line.str());
            }
        }
    }
}

// The total over all the adapter's slots since the start, replugs included. Only differences
// between two readings tell what happened in a span.
std::uint64_t Soak::shownOf(int index) const {
    std::uint64_t shown = 0;
    for (const auto& [slot, state] : slots_)
        if (slot / SlotsPerAdapter == index)
            shown += state.shownCount;
    return shown;
}

// Judges the displays of the adapter left alone, in windows that follow one another while the
// other is out. unplug opens the first window; an empty windowStart_ means that none is open.
void Soak::checkNeighbours() {
    if (windowStart_.empty() || Clock::now() < nextNeighbourCheck_)
        return;
    // Only while exactly one adapter is out and the other streams unstalled.
    int out = -1;
    // An adapter plugged in again still counts as out until its first frame, so the check also
    // covers the core's work of starting it.
    for (int i = 0; i < Adapters; ++i)
        if (adapters_[static_cast<std::size_t>(i)].phase != Adapter::Plugged ||
            adapters_[static_cast<std::size_t>(i)].awaitingFirstFrame)
            out = i;
    // Both stream again, so the window begun is dropped without a verdict: it was too short to
    // call a display stopped.
    if (out < 0) {
        windowStart_.clear();
        return;
    }
    const Adapter& neighbour = other(out);
    if (neighbour.phase == Adapter::Plugged && !neighbour.stalledUntil && !neighbour.resumeBy) {
        for (const auto& display : neighbour.displays) {
            // A display without a count from the window's start has nothing to be compared with.
            const auto start = windowStart_.find(display->slot());
            if (start == windowStart_.end())
                continue;
            ++counts_.neighbourChecks;
            // The counts only rise, so an equal one means that not a single new marker came in the
            // whole window.
            if (slots_[display->slot()].shownCount == start->second) {
                ++counts_.neighbourStops;
                note("display " + std::to_string(display->target()) +
                     " showed no frame in a window while the other adapter was out");
            }
        }
    }
    windowStart_.clear();
    for (const auto& display : neighbour.displays)
        windowStart_[display->slot()] = slots_[display->slot()].shownCount;
    nextNeighbourCheck_ = Clock::now() + neighbourWindow();
}

Clock::duration Soak::neighbourWindow() const {
    std::uint64_t shown = 0;
    std::size_t displays = 0;
    for (const auto& [slot, state] : slots_) {
        shown += state.shownCount;
        if (state.shownAny)
            ++displays;
    }
    // Before the first frame there is no pace to go by, and the division below would be by zero.
    if (shown == 0)
        return NeighbourWindow;
    // The mean time between frames of one display. With 4 displays and 240 frames after 60 s it is
    // 60 * 4 / 240 = 1 s, and the window becomes 4 s; with 14400 frames four intervals are about
    // 67 ms, and the lower bound of one second holds.
    const std::chrono::duration<double> frameInterval =
        (Clock::now() - started_) * static_cast<double>(displays) / static_cast<double>(shown);
    return std::max<Clock::duration>(
        NeighbourWindow,
        std::chrono::duration_cast<Clock::duration>(frameInterval * FramesPerNeighbourWindow));
}

// Ends a stall when its time is up, adds its figures to the sums, and from then on watches that
// the adapter shows frames again.
void Soak::stallOrResume(int index) {
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    if (adapter.stalledUntil && Clock::now() >= *adapter.stalledUntil) {
        adapter.port->device().setStalled(false);
        const double seconds =
            std::chrono::duration<double>(Clock::now() - adapter.stallBegan).count();
        stalledSeconds_ += seconds;
        stalledShown_ += shownOf(index) - adapter.shownAtStallBegin;
        // Adds the number of displays once per stall; run divides by the number of stalls to get
        // the mean.
        stalledDisplays_ += adapter.displays.size();
        neighbourShownDuringStalls_ += shownOf(1 - index) - adapter.neighbourShownAtStallBegin;
        neighbourDisplaysDuringStalls_ += other(index).displays.size();
        adapter.stalledUntil.reset();
        adapter.resumeBy = Clock::now() + ResumeLimit * options_.patience;
        // Read after the stall has been lifted: only frames counted from here on prove that the
        // adapter has resumed.
        adapter.shownAtResume = shownOf(index);
        return;
    }
    if (adapter.resumeBy) {
        // One new frame on any of the adapter's displays is enough.
        if (shownOf(index) > adapter.shownAtResume) {
            adapter.resumeBy.reset();
        } else if (Clock::now() >= *adapter.resumeBy) {
            ++counts_.stallsNotResumed;
            note("adapter " + std::to_string(index) + " showed no frame " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ResumeLimit *
                                                                                 options_.patience)
                                    .count()) +
                 " s after its stall");
            // Cleared after a failure too, so that it is counted once and maybeEvent is not held
            // back for the rest of the run.
            adapter.resumeBy.reset();
        }
    }
}

void Soak::maybeEvent() {
    if (Clock::now() < nextEvent_ || concurrentAdapter_ >= 0)
        return;
    // Drawn before the checks below: if an adapter is not ready, the next try comes 300 to 1500 ms
    // later and not in the next round.
    nextEvent_ = Clock::now() + std::chrono::milliseconds(uniform(300, 1500));
    // Both adapters must be streaming, so that just one is disturbed at a time and the other can
    // serve as the measure.
    for (const Adapter& adapter : adapters_)
        if (adapter.phase != Adapter::Plugged || adapter.awaitingFirstFrame ||
            adapter.stalledUntil || adapter.resumeBy)
            return;
    const int index = uniform(0, Adapters - 1);
    Adapter& adapter = adapters_[static_cast<std::size_t>(index)];
    // With stalls on, one event in five is a stall. With them off this number is not drawn, so the
    // same seed then gives another run.
    if (options_.stalls && chance(20)) {
        ++counts_.stalls;
        const int milliseconds = uniform(500, 5000);
        adapter.port->device().setStalled(true);
        adapter.stallBegan = Clock::now();
        adapter.stalledUntil = Clock::now() + std::chrono::milliseconds(milliseconds);
        adapter.shownAtStallBegin = shownOf(index);
        adapter.neighbourShownAtStallBegin = shownOf(1 - index);
        return;
    }
    if (!options_.unplugs)
        return;
    static constexpr Moment moments[] = {Moment::BetweenFrames, Moment::MidTransfer,
                                         Moment::DuringStop, Moment::MidRequest};
    unplug(index, moments[uniform(0, static_cast<int>(std::size(moments)) - 1)]);
}

// Waits until every display shows the last frame presented to it. False after the time limit, with
// a line for each display, also for those that are up to date.
bool Soak::settle() {
    // Once the presenters have ended, the last presented frames stay fixed and can be read from
    // this thread.
    for (int i = 0; i < Adapters; ++i)
        stopPresenting(i);
    const auto deadline = Clock::now() + SettleLimit * options_.patience;
    for (;;) {
        collectShown();
        bool all = true;
        for (const Adapter& adapter : adapters_) {
            if (adapter.stalledForGood)
                continue;
            for (const auto& display : adapter.displays) {
                const auto found = slots_.find(display->slot());
                // Only the low 24 bits of the frame number are compared: frame 16777221 is
                // expected as 5. A display that was never presented to, or never showed a marker,
                // is not settled.
                all = all && display->lastPresented() && found != slots_.end() &&
                      found->second.shownAny &&
                      found->second.lastShown == (*display->lastPresented() & 0xFFFFFF);
            }
        }
        if (all)
            return true;
        if (Clock::now() >= deadline) {
            for (const Adapter& adapter : adapters_) {
                for (const auto& display : adapter.displays) {
                    const auto found = slots_.find(display->slot());
                    std::ostringstream line;
                    line << "display " << display->target() << " presented frame "
                         << display->lastPresented().value_or(0) << ", shows "
                         << (found != slots_.end() && found->second.shownAny
                                 ? std::to_string(found->second.lastShown)
                                 : std::string("nothing"));
                    note(line.str());
                }
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

SoakCounts Soak::run() {
    host::HostMonitors& monitors = host::HostMonitors::instance();
    // The monitors are kept in one instance for the process, so entries of an earlier run are
    // cleared before this one counts arrivals.
    monitors.clear();
    monitors.setPrinter(nullptr);
    const auto ticks = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
            .count();
    };
    // Set before the watchdog starts: it would otherwise compare the clock with 0 and could report
    // a hang at once.
    lastTick_ = ticks();
    watchdog_ = std::thread([this, ticks] {
        while (!finished_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (ticks() - lastTick_.load() > options_.hangLimit.count()) {
                out_ << "\nvxsoak: HANG: the host's loop made no step for "
                     << options_.hangLimit.count() << " ms while " << step_.load() << " (seed "
                     << options_.seed << ")\n"
                     << std::flush;
                // Aborts instead of returning through the destructor, whose joins could wait for
                // the very thread that is stuck.
                std::abort();
            }
        }
    });
    started_ = Clock::now();
    const std::int32_t started = host_.initialize();
    // The watchdog is already running here and is ended by the destructor.
    if (started != 0) {
        note("the core did not start: " + std::to_string(started));
        return counts_;
    }
    for (int i = 0; i < Adapters; ++i)
        plug(i);

    const auto period = std::chrono::milliseconds(10);
    const auto begin = Clock::now();
    const auto end =
        begin + std::chrono::nanoseconds(static_cast<std::int64_t>(options_.seconds * 1e9));
    // Leaves the adapters two seconds to start before the first event.
    nextEvent_ = begin + std::chrono::seconds(2);
    auto nextTick = begin;
    auto nextProgress = begin + std::chrono::seconds(10);
    // The run ends once both adapters stream again after the time is up.
    for (;;) {
        lastTick_ = ticks();
        step_ = "streaming";
        const bool over = Clock::now() >= end;
        // First in the round, so that an adapter dropped here is already Out when watchArrival
        // looks at it.
        finishConcurrent();
        for (int i = 0; i < Adapters; ++i) {
            watchArrival(i);
            watchAnnouncedAgain(i);
            stallOrResume(i);
        }
        // Before checkNeighbours, which would otherwise judge a window without the frames shown
        // since the last round.
        collectShown();
        checkNeighbours();
        if (!over)
            maybeEvent();
        const bool streaming =
            std::all_of(adapters_.begin(), adapters_.end(), [](const Adapter& a) {
                return a.phase == Adapter::Plugged && !a.awaitingFirstFrame && !a.stalledUntil &&
                       !a.resumeBy;
            });
        // When the time is up no new event begins, but one under way is seen through, so that the
        // final check finds both adapters with their displays.
        if (over && streaming && concurrentAdapter_ < 0)
            break;
        if (Clock::now() >= nextProgress) {
            nextProgress += std::chrono::seconds(10);
            std::ostringstream line;
            line << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - begin).count()
                 << " s: " << counts_.cycles << " unplugs, " << counts_.stalls << " stalls, "
                 << shownOf(0) + shownOf(1) << " frames shown";
            note(line.str());
        }
        // Lets the loop catch up by one period at most. If a round due at 0 ms takes 50, the next
        // is due at max(10, 40) = 40 ms and starts at once, without running the four missed ones.
        nextTick = std::max(nextTick + period, Clock::now() - period);
        std::this_thread::sleep_until(nextTick);
        // Gives up when an adapter does not come back, so that the run still reaches its end and
        // its verdict.
        if (Clock::now() - end > options_.announceWait + std::chrono::seconds(10)) {
            note("the adapters did not both stream again after the run");
            break;
        }
    }
    if (options_.stallForever) {
        step_ = "stalling adapter 0 for good";
        adapters_[0].port->device().setStalled(true);
        adapters_[0].stalledForGood = true;
        note("adapter 0 stops reading for good; the core is unloaded with it plugged");
        // Frames keep coming to it meanwhile, so that its transfers hang in flight.
        std::this_thread::sleep_for(StallForeverLead);
    }
    // lastTick_ is not renewed after the loop, so the watchdog allows the stall's lead time, the
    // settling, the last removals and the unload one hangLimit together. A longer wait here has to
    // fit into it.
    step_ = "waiting for the last frames";
    counts_.settled = settle();
    // Keeps the divisions below from a zero when no stall has ended.
    if (stalledSeconds_ > 0 && stalledDisplays_ > 0 && neighbourDisplaysDuringStalls_ > 0) {
        // Frames per second and display. Two stalls of 2 s and 3 s with two displays each give 5 *
        // 4 / 2 = 10 display seconds, so 300 frames make a rate of 30.
        counts_.stalledRate = static_cast<double>(stalledShown_) /
                              (stalledSeconds_ * static_cast<double>(stalledDisplays_) /
                               static_cast<double>(counts_.stalls));
        counts_.neighbourRateDuringStalls =
            static_cast<double>(neighbourShownDuringStalls_) /
            (stalledSeconds_ * static_cast<double>(neighbourDisplaysDuringStalls_) /
             static_cast<double>(counts_.stalls));
    }
    for (int i = 0; i < Adapters; ++i) {
        Adapter& adapter = adapters_[static_cast<std::size_t>(i)];
        // The adapter stalled for good stays plugged in, so that the unload has to deal with its
        // hanging transfers.
        if (adapter.phase != Adapter::Out && !adapter.stalledForGood) {
            remove(adapter.hostDevice, adapter.port->device(), false);
            drop(i);
        }
    }
    step_ = "unloading the core";
    const auto unloadBegan = Clock::now();
    // The surfaces in retired_ still exist at this point, as the core may read them until it is
    // unloaded.
    counts_.unloaded = host_.unload();
    counts_.unloadMilliseconds = Milliseconds(Clock::now() - unloadBegan).count();
    return counts_;
}

} // namespace soak

SoakCounts runSoak(const host::CoreLibrary& core, const SoakOptions& options, std::ostream& out) {
    // The seed is printed and flushed first, so that it is on record even when the run ends in an
    // abort.
    out << "vxsoak: seed " << options.seed << ", " << options.seconds << " s, two adapters of two "
        << options.width << "x" << options.height << " displays at " << options.framesPerSecond
        << " fps" << (options.stalls ? ", with stalls" : "")
        << (options.stallForever ? ", adapter 0 stalled for good at the end" : "") << "\n"
        << std::flush;
    soak::Soak soak(core, options, out);
    SoakCounts counts = soak.run();
    out << "vxsoak: " << counts.cycles << " unplugs (" << counts.betweenFrames
        << " between frames, " << counts.midTransfer << " mid-transfer, " << counts.midRequest
        << " mid-request, " << counts.duringStart << " during start, " << counts.duringStop
        << " during stop)\n";
    out << "  replugs not announced:     " << counts.notAnnounced << "\n";
    out << "  announced again, plugged:  " << counts.announcedAgain << "\n";
    out << "  neighbour stopped:         " << counts.neighbourStops << " of "
        << counts.neighbourChecks << " checks\n";
    out << "  stalls:                    " << counts.stalls << " (" << counts.stallsNotResumed
        << " did not resume); frames per second per display during them: stalled "
        << counts.stalledRate << ", the other adapter's " << counts.neighbourRateDuringStalls
        << "\n";
    out << "  arrival to first frame:    median " << soak::median(counts.replugTimes)
        << " ms, longest "
        << (counts.replugTimes.empty()
                ? 0.0
                : *std::max_element(counts.replugTimes.begin(), counts.replugTimes.end()))
        << " ms over " << counts.replugTimes.size() << " arrivals\n";
    out << "  displays on the last frame: " << (counts.settled ? "yes" : "NO") << "\n";
    out << "  muxcoreUnload:             " << counts.unloaded << " in " << counts.unloadMilliseconds
        << " ms\n"
        << std::flush;
    return counts;
}

// The stall rates, the replug times and the unload time are printed but not judged.
// toleratesKnownFaults excuses stopped neighbours and nothing else.
bool soakPassed(const SoakCounts& counts, const SoakOptions& options) {
    return counts.notAnnounced == 0 && counts.announcedAgain == 0 &&
           (counts.neighbourStops == 0 || options.toleratesKnownFaults) &&
           counts.stallsNotResumed == 0 && counts.settled && counts.unloaded == 0;
}

} // namespace vx::nazosim
