/*
 * Plugs simulated boards into the host, each paired with a scripted device whose OUT transfers the
 * board executes. plug wraps the board's sink so that a transfer runs the board, then adds the
 * processor time spent to a shared total. A finished frame comes back through observe, which reads
 * the frame marker off the scan-out, queues it for takeShown and hands new pictures to the replay.
 * unplug folds a board's counts into running totals, so later sums still include it. Locks are
 * taken in the order boards, board, shown.
 */
#include "tools/nazosim/legacy/FirstGenerationBoards.h"

#include "tools/vxhost/StreamDisplay.h"
#include "tools/vxhost/SyntheticDesktop.h"

#include "os/ProcessUsage.h"

namespace vx::nazosim {

// A board and the device the core is given; the device goes first, the board's sink with it.
class FirstGenerationBoards::Plugged : public host::PluggedAdapter {
public:
    explicit Plugged(BoardSetup setup) : board(std::move(setup)) {}

    host::ScriptedDevice& device() override { return *scripted; }
    // Reads the device's own counters, so it needs scripted to be set: unplug calls it before it
    // resets the device.
    std::uint64_t wireBytes() const override {
        std::uint64_t bytes = 0;
        for (const std::uint8_t endpoint : {0x01, 0x03, 0x0A})
            bytes += scripted->outBytes(endpoint);
        return bytes;
    }

    FirstGenerationBoard board;
    std::unique_ptr<host::ScriptedDevice> scripted;
    // What the board last showed; under the supply's shown lock.
    std::optional<host::FrameMark> lastMark;
    // Each new picture shown, drawn again without a pixel cache; under the board's lock.
    UncachedReplay replay;
};

FirstGenerationBoards::FirstGenerationBoards(BoardSetup setup) : setup_(std::move(setup)) {}

FirstGenerationBoards::~FirstGenerationBoards() {
    std::lock_guard guard(lock_);
    plugged_.clear();
}

host::PluggedAdapter* FirstGenerationBoards::plug(int index, std::string& error) {
    // A board already at this index goes first and its counts are kept; if plugging then fails,
    // the index stays empty.
    unplug(index);
    BoardSetup setup = setup_;
    // Index 3 turns the default serial FG1 into FG13.
    setup.serial.push_back(static_cast<char16_t>(u'0' + index % 10));
    auto plugged = std::make_unique<Plugged>(std::move(setup));
    // The observer keeps this pointer. It stays valid when the unique_ptr moves into the map,
    // because the object itself does not move.
    Plugged* raw = plugged.get();
    plugged->board.setFrameObserver(
        [this, raw](const nazo::test::AdapterModel& memory) { observe(*raw, memory); });
    host::DeviceScript script = plugged->board.script();
    if (!script.outSink) {
        error = "the board takes no bulk transfers";
        return nullptr;
    }
    // The stream is long: the board executes it, the device only counts it.
    script.captureOut = false;
    // The board's drawing is the simulated hardware's work, not the core's: it is counted in
    // the processor time of the thread whose transfer ended.
    script.outSink = [this, sink = std::move(script.outSink)](
                         std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
                         std::chrono::steady_clock::time_point submitted) {
        const os::ProcessTimes before = os::currentThreadTimes();
        const bool taken = sink(endpoint, bytes, size, submitted);
        const std::chrono::nanoseconds spent = host::processorTimeSince(before);
        // Taken only after the sink has returned: observe runs inside the sink and takes the same
        // lock, which is not recursive.
        std::lock_guard guard(shownLock_);
        work_ += spent;
        return taken;
    };
    plugged->scripted = std::make_unique<host::ScriptedDevice>(std::move(script));
    // The board enters the map only once its device exists, so the loops over plugged_ can use
    // scripted without a null check.
    std::lock_guard guard(lock_);
    plugged_[index] = std::move(plugged);
    return raw;
}

void FirstGenerationBoards::unplug(int index) {
    // Declared outside the locked block, so the device is torn down without the boards' lock held.
    std::unique_ptr<Plugged> gone;
    {
        std::lock_guard guard(lock_);
        const auto found = plugged_.find(index);
        if (found == plugged_.end())
            return;
        gone = std::move(found->second);
        plugged_.erase(found);
    }
    // The device first: nothing reaches the board after it.
    const std::uint64_t wire = gone->wireBytes();
    gone->scripted.reset();
    // Counted after the device is gone, so failures from its last transfers are included.
    const std::size_t errors = gone->board.drain();
    std::lock_guard guard(lock_);
    goneDecodeErrors_ += errors;
    gone_.wireBytes += wire;
    gone_.uncachedBytes += gone->replay.bytes();
    gone_.pictures += gone->replay.frames();
}

// Runs inside a transfer with the board's lock held, so it works from the memory it is given and
// takes no lock but the shown one.
void FirstGenerationBoards::observe(Plugged& plugged, const nazo::test::AdapterModel& memory) {
    const nazo::test::AdapterModel::ScanOut scan = memory.scanOut();
    const auto width = static_cast<int>(scan.width);
    const auto height = static_cast<int>(scan.height);
    const host::DesktopRect marker = host::SyntheticDesktop::markerAreaOf(width, height);
    if (width <= 0 || height <= 0 || marker.left < 0 || marker.right > width ||
        marker.bottom > height)
        return;
    // The marker is read from bits 8 to 15 of each colour: 0x123456 gives 0x34.
    const auto mark = host::readFrameMark(marker.left, marker.top, [&](int x, int y) {
        return static_cast<int>(memory.shownColour(scan, static_cast<std::uint32_t>(x),
                                                   static_cast<std::uint32_t>(y)) >>
                                    8 &
                                0xFF);
    });
    if (!mark)
        return;
    {
        // Comparing and queuing under one lock keeps lastMark and shown_ in step. A frame that
        // ends with the mark already showing is neither queued nor replayed.
        std::lock_guard guard(shownLock_);
        if (plugged.lastMark == mark)
            return;
        plugged.lastMark = mark;
        shown_.push_back({*mark, std::chrono::steady_clock::now(), std::nullopt});
    }
    plugged.replay.frame(memory);
}

std::vector<host::ShownMark> FirstGenerationBoards::takeShown() {
    std::lock_guard guard(shownLock_);
    std::vector<host::ShownMark> taken;
    // The swap empties the queue, so each mark is handed out once.
    taken.swap(shown_);
    return taken;
}

bool FirstGenerationBoards::picture(std::uint8_t slot, host::ShownPicture& picture) {
    std::lock_guard guard(lock_);
    for (const auto& [index, plugged] : plugged_) {
        {
            // Held for the comparison only. observe takes this lock while the board's is held, so
            // asking the board for its picture under it could lock the two in opposite order.
            std::lock_guard shown(shownLock_);
            if (!plugged->lastMark || plugged->lastMark->slot != slot)
                continue;
        }
        picture.rgb = plugged->board.displayedRgb(picture.width, picture.height);
        return true;
    }
    return false;
}

std::chrono::nanoseconds FirstGenerationBoards::ownWork() {
    std::lock_guard guard(shownLock_);
    return work_;
}

FirstGenerationBoards::CacheTotals FirstGenerationBoards::cacheTotals() {
    std::lock_guard guard(lock_);
    // Starts from the unplugged boards. The replay counts change under each board's lock, not this
    // one, hence the need for the core to have stopped.
    CacheTotals totals = gone_;
    for (const auto& [index, plugged] : plugged_) {
        totals.wireBytes += plugged->wireBytes();
        totals.uncachedBytes += plugged->replay.bytes();
        totals.pictures += plugged->replay.frames();
    }
    return totals;
}

std::size_t FirstGenerationBoards::decodeErrors() {
    std::lock_guard guard(lock_);
    std::size_t errors = goneDecodeErrors_;
    for (const auto& [index, plugged] : plugged_)
        errors += plugged->board.drain();
    return errors;
}

} // namespace vx::nazosim
