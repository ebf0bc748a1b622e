/*
 * Records the calls a device window makes on its strategy, plays back scripted behaviour, and logs
 * viewer events so that tests can wait for them. Each strategy method first adds an entry to the
 * shared StrategyRecord and then throws if the test listed its name; render also waits on the hold
 * beforehand and raises its frame events afterwards. The test steers and reads the same record
 * from its own thread, so one mutex guards its fields and one condition variable wakes waiters of
 * both kinds. ViewerEventLog keeps its own lock and condition variable in the same way.
 */
#include "core/dez/update/window/tests/StrategyDouble.h"

#include "core/sys/engines/CommandQueue.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>

#include <chrono>

namespace vx::dez::update::test {

namespace strategyDouble {
// Upper bound for the timed waits here; a wait whose condition is met returns at once, so only a
// failing one takes this long.
constexpr std::chrono::seconds Patience{2};
} // namespace strategyDouble

std::vector<std::string> StrategyRecord::calls() const {
    std::lock_guard guard(lock);
    return entries;
}

std::set<std::thread::id> StrategyRecord::threads() const {
    std::lock_guard guard(lock);
    return threadIds;
}

void StrategyRecord::add(const std::string& call) {
    {
        std::lock_guard guard(lock);
        entries.push_back(call);
        threadIds.insert(std::this_thread::get_id());
    }
    // Waiters with different conditions share this variable, so notify_one could wake one that is
    // not concerned and leave the right one asleep.
    changed.notify_all();
}

// Drops the entries only: the thread ids, the hold, the answer and the throwing names stay as set.
void StrategyRecord::clear() {
    std::lock_guard guard(lock);
    entries.clear();
}

// Replaces the whole earlier set, so an empty set makes every call succeed again.
void StrategyRecord::setThrowing(std::set<std::string> names) {
    std::lock_guard guard(lock);
    throwing = std::move(names);
}

void StrategyRecord::setAnswer(Answer kind) {
    std::lock_guard guard(lock);
    answer = kind;
}

void StrategyRecord::hold() {
    std::lock_guard guard(lock);
    held = true;
}

void StrategyRecord::release() {
    {
        std::lock_guard guard(lock);
        held = false;
    }
    changed.notify_all();
}

void StrategyRecord::waitWhileHeld() {
    std::unique_lock guard(lock);
    if (held) {
        // Counts renders that have found the hold set, and is announced because waitForHeldRender
        // may already be waiting.
        ++heldRenders;
        changed.notify_all();
    }
    // The wait gives up the mutex, so the test can still read the record and call release
    // meanwhile.
    changed.wait(guard, [this] { return !held; });
}

bool StrategyRecord::waitForHeldRender() const {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, strategyDouble::Patience, [this] { return heldRenders > 0; });
}

// Compares whole entries, argument included: "render 3" does not match "render 30". A call
// recorded before the wait began counts too, unless clear has removed it.
bool StrategyRecord::waitFor(const std::string& call) const {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, strategyDouble::Patience, [&] {
        for (const std::string& entry : entries)
            if (entry == call)
                return true;
        return false;
    });
}

StrategyDouble::StrategyDouble(StrategyRecord& record)
    : sys::Identity("StrategyDouble", "", nullptr), record_(record) {}

// Takes the bare method name, not the recorded entry: "render" in the throwing set fails every
// frame, whatever its number. Callers add their entry first, so a failing call is still recorded.
void StrategyDouble::call(const std::string& name) {
    bool throws = false;
    {
        std::lock_guard guard(record_.lock);
        throws = record_.throwing.count(name) != 0;
    }
    if (throws)
        throw sys::InternalError("the strategy fails in " + name, 0);
}

void StrategyDouble::start() {
    record_.add("start");
    call("start");
}

void StrategyDouble::stop() {
    record_.add("stop");
    call("stop");
}

void StrategyDouble::setCanvasState(const sys::CompositionMap& composition) {
    record_.add("setCanvasState " + std::to_string(composition.width()));
    call("setCanvasState");
}

void StrategyDouble::setPlacement(const CanvasPlacement& placement) {
    record_.add("setPlacement " + std::to_string(placement.canvasWidth));
    call("setPlacement");
}

void StrategyDouble::addSurface(std::uint8_t id, const sys::Surface*) {
    record_.add("addSurface " + std::to_string(id));
    call("addSurface");
}

void StrategyDouble::removeSurface(std::uint8_t id) {
    record_.add("removeSurface " + std::to_string(id));
    call("removeSurface");
}

void StrategyDouble::render(std::uint32_t frameNumber, const sys::DamageMap&, const FrameInfo&) {
    // Waits before recording, so a held render has no entry until it is released.
    record_.waitWhileHeld();
    record_.add("render " + std::to_string(frameNumber));
    call("render");
    Answer answer = Answer::AtOnce;
    {
        std::lock_guard guard(record_.lock);
        // Copied so that the lock is free during raise; the mutex is not recursive, and a handler
        // that read the record on this thread would deadlock.
        answer = record_.answer;
    }
    const auto frame = static_cast<std::int32_t>(frameNumber);
    if (answer != Answer::Never)
        raise(canvasViewer::Event::FrameDone, frame);
    if (answer == Answer::Twice)
        raise(canvasViewer::Event::FrameDone, frame);
}

void StrategyDouble::deliverMessage(const CanvasMessage& message) {
    record_.add("deliverMessage " + std::to_string(message.values[0]));
    call("deliverMessage");
}

void StrategyDouble::raise(std::int32_t kind, std::int32_t frame) {
    notify(canvasViewer::Event{nullptr, kind, frame, -1});
}

OutputDouble::OutputDouble() {
    auto owned = std::make_unique<StrategyDouble>(record);
    // Taken before the move below, which leaves owned empty; the window then owns the strategy.
    strategy = owned.get();
    window =
        std::make_unique<DeviceWindow>(std::move(owned), std::make_unique<sys::NullCommandQueue>());
    record.waitFor("start");
}

std::vector<std::string> OutputDouble::calls() const {
    std::vector<std::string> all = record.calls();
    // Only a leading "start" is dropped; after record.clear() the list begins with a later call
    // and is returned whole.
    if (!all.empty() && all.front() == "start")
        all.erase(all.begin());
    return all;
}

bool OutputDouble::saw(const std::string& call) const {
    const std::vector<std::string> all = record.calls();
    return std::find(all.begin(), all.end(), call) != all.end();
}

void ViewerEventLog::handle(const Source* source, const canvasViewer::Event& event) {
    {
        std::lock_guard guard(lock_);
        events_.emplace_back(source, event);
    }
    changed_.notify_all();
}

std::vector<std::pair<const ViewerEventLog::Source*, canvasViewer::Event>>
ViewerEventLog::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

// Leaves the sources out, so a test can compare the sequence with plain numbers, in order of
// arrival.
std::vector<std::pair<std::int32_t, std::int32_t>> ViewerEventLog::kinds() const {
    std::lock_guard guard(lock_);
    std::vector<std::pair<std::int32_t, std::int32_t>> result;
    for (const auto& [source, event] : events_)
        result.emplace_back(event.kind, event.frameNumber);
    return result;
}

bool ViewerEventLog::waitForCount(std::size_t count) const {
    std::unique_lock guard(lock_);
    // At least count events, not exactly: with 3 logged, waiting for 2 succeeds at once. Events
    // removed by clear no longer count.
    return changed_.wait_for(guard, strategyDouble::Patience,
                             [&] { return events_.size() >= count; });
}

void ViewerEventLog::clear() {
    std::lock_guard guard(lock_);
    events_.clear();
}

} // namespace vx::dez::update::test
