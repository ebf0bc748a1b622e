// When new content becomes a render or a synchronisation, when a refresh is owed, and how long
// the engine thread may sleep. Differences of time stamps are taken in 64 bits and every wait is
// clamped to what an int32 of microseconds holds, so a long idle never yields a bogus wait.

#include "core/dez/update/UpdateEngineLogic.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>

namespace vx::dez::update {

namespace logicPacing {

// Milliseconds left as a wait in microseconds; never negative, at most the int32 range.
std::int32_t microseconds(std::int64_t milliseconds) {
    // The product is formed in 64 bits before it is clamped: 16 ms gives 16000, -5 ms gives 0, and
    // 3000000 ms is cut to 2147483647, about 35 minutes.
    constexpr std::int64_t longest = 2147483647;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(milliseconds * 1000, 0, longest));
}

// The shorter of two waits, -1 meaning none.
std::int32_t shorter(std::int32_t wait, std::int32_t other) {
    // A plain minimum would pick -1 over a real wait; here -1 and 5000 give 5000, and two missing
    // waits stay negative.
    if (wait < 0)
        return other;
    if (other < 0)
        return wait;
    return std::min(wait, other);
}

} // namespace logicPacing

using logicPacing::microseconds;

// Turns a pending update into the next step of the current mode: a render at once in mode 0, a
// synchronisation request in modes 1 and 2, whose answer then asks for the render. Returns true if
// a step was taken.
bool UpdateEngineLogic::promotePendingUpdate() {
    if (stats_.updatePending == 0 || stats_.isRunning == 0)
        return false;
    switch (stats_.syncMode.get()) {
    case 0:
        stats_.updatePending = 0;
        stats_.renderPending = 1;
        frameInfo_.updateStartTime = now();
        return true;
    case 1:
        // Mode 1 has one frame under way at a time. On refusal updatePending stays set, so a later
        // call tries again.
        if (stats_.renderPending != 0 || stats_.syncPending != 0 || !renderPendingViewers_.empty())
            return false;
        requestSync();
        stats_.updatePending = 0;
        return true;
    case 2:
        // Unlike mode 1, viewers that owe frames do not hold the request back, and updatePending
        // stays set; syncPending, then renderPending, prevent a second request.
        if (stats_.renderPending != 0 || stats_.syncPending != 0)
            return false;
        requestSync();
        return true;
    default:
        return false;
    }
}

void UpdateEngineLogic::requestSync() {
    if (stats_.syncPending != 0)
        VX_ASSERT_FAILED("no synchronisation outstanding when one is requested");
    if (stats_.syncMode != 2 && stats_.renderPending != 0)
        VX_ASSERT_FAILED("no render requested when a synchronisation is requested");
    // nextWakeUp measures the answer window from this stamp, and takeSyncAnswer the time waited.
    syncRequestTime_ = now();
    VX_LOG(sys::Logger::Verbose) << "synchronisation request " << syncId_;
    // The event carries the value gathered from finished frames. A negative one, -1 for none or -2
    // for several from a sole viewer, goes out as -1. Resetting it afterwards starts a new
    // collection.
    notify(UpdateEngineEvent{syncId_, frameValue_ >= 0 ? frameValue_ : -1,
                             UpdateEngineEvent::SyncRequest, framesHeld()});
    frameValue_ = -1;
    stats_.syncPending = 1;
}

bool UpdateEngineLogic::handleSyncTimeout(std::int64_t syncLeftMs) {
    if (stats_.syncPending == 0 || syncLeftMs > 0)
        return false;
    if (stats_.syncMode == 2)
        VX_LOG(sys::Logger::Verbose) << "synchronisation unanswered: asked again";
    else
        VX_LOG(sys::Logger::Warn) << "synchronisation unanswered for " << SyncWindowMs
                                  << " ms: asked again";
    // Cleared first because requestSync asserts that no request is outstanding; the repeated
    // request sets a new stamp and so opens a full new window.
    stats_.syncPending = 0;
    requestSync();
    return true;
}

void UpdateEngineLogic::recordFrameInterval(std::int64_t time) {
    const std::int64_t interval = time - lastFrameStartTime_;
    if (interval > 0 &&
        interval <= clock_.millisecondsToTicks(static_cast<std::int32_t>(LongestFrameIntervalMs))) {
        stats_.frameIntervals.add(interval);
        stats_.averageFrameTime = stats_.frameIntervals.integerMean();
    } else {
        VX_LOG(sys::Logger::Verbose) << "frame interval of " << interval << " ticks not counted";
    }
    // The stamp moves even when the interval was not counted, so after a long pause the next
    // interval is measured from this frame and not across the pause.
    lastFrameStartTime_ = time;
}

// modeOneWait starts no update while flipping mode is set, so ending it lets counted damage drive
// the updates again.
void UpdateEngineLogic::clearFlippingMode() {
    if (stats_.flippingMode != 0) {
        stats_.flippingMode = 0;
        VX_LOG(sys::Logger::Debug) << "flipping mode ended";
    }
}

// Returns the sleep in microseconds, 0 when something was changed and the state should be looked
// at again at once, or NoDeadline. Silent viewers come first, then an unanswered request, then an
// owed refresh, and last the rules of the mode.
std::int32_t UpdateEngineLogic::nextWakeUp() {
    const std::int64_t t = now();
    if (giveUpSilentViewers(t))
        return 0;
    // Has a meaning just while a request is outstanding; handleSyncTimeout tests syncPending
    // before it uses the value.
    const std::int64_t syncLeft = SyncWindowMs - clock_.ticksToMilliseconds(t - syncRequestTime_);
    if (handleSyncTimeout(syncLeft))
        return 0;
    const std::int64_t doneLeft =
        FrameDoneWindowMs - clock_.ticksToMilliseconds(t - lastFrameDoneTime_);
    std::int32_t wait = NoDeadline;
    bool decided = false;
    // An owed refresh is due once no frame has finished for FrameDoneWindowMs, or sooner when the
    // whole canvas must be drawn again.
    if (doneLeft <= 0 || fullRefresh_) {
        clearFlippingMode();
        if (stats_.refreshPending != 0) {
            if (!renderPendingViewers_.empty() ||
                (stats_.syncPending != 0 && stats_.syncMode != 2)) {
                // Viewers still owe a frame, or a request outside mode 2 is unanswered, so the
                // refresh stays owed and is tried again after a short sleep.
                wait = RefreshBusyWaitUs;
                decided = true;
            } else if (stats_.syncMode == 2 && !stateRendered_) {
                // Nothing the source presented is on the viewers yet: the refresh waits for
                // the render of its next answer, which arrives as an operation and wakes us.
                wait = stats_.syncPending != 0 ? microseconds(syncLeft) : NoDeadline;
                decided = true;
            } else {
                refresh();
                return 0;
            }
        }
    }
    if (!decided) {
        if (stats_.refreshPending != 0 && doneLeft <= 0)
            VX_ASSERT_FAILED("no refresh owed once the frame-done window has passed");
        const std::int64_t frameLeft =
            FrameSlotMs - clock_.ticksToMilliseconds(t - renderStartTime_);
        switch (stats_.syncMode.get()) {
        case 0:
            wait = modeZeroWait(frameLeft, doneLeft);
            break;
        case 1:
            wait = modeOneWait(syncLeft, frameLeft, doneLeft);
            break;
        case 2:
            wait = modeTwoWait(syncLeft, frameLeft, doneLeft);
            break;
        default:
            VX_ASSERT_FAILED("synchronisation mode 0, 1 or 2");
            wait = NoDeadline;
            break;
        }
    }
    // A wait of 0 is left alone. Otherwise the nearer deadline wins: a wait of 16000 with 5 ms
    // left for the viewers becomes 5000. The floor of 1 keeps this deadline from turning into 0,
    // which has its own meaning.
    if (wait != 0 && !renderPendingViewers_.empty()) {
        // Wake up in time to give up a viewer that stays silent.
        const std::int64_t answerLeft =
            ViewerAnswerLimitMs - clock_.ticksToMilliseconds(t - handedOutTime_);
        wait = logicPacing::shorter(wait, std::max<std::int32_t>(microseconds(answerLeft), 1));
    }
    return wait;
}

std::int32_t UpdateEngineLogic::modeZeroWait(std::int64_t frameLeftMs, std::int64_t doneLeftMs) {
    // With no update counted, the sleep lasts to the end of the frame-done window, when nextWakeUp
    // looks at an owed refresh again.
    if (stats_.updateCount == 0)
        return doneLeftMs > 0 ? microseconds(doneLeftMs) : NoDeadline;
    if (frameLeftMs > 0)
        return microseconds(frameLeftMs);
    if (stats_.isRunning == 0)
        return NoDeadline;
    // The frame slot is over and updates are waiting: the interval is recorded and updatePending
    // is left for promotePendingUpdate to act on.
    recordFrameInterval(now());
    stats_.updatePending = 1;
    return 0;
}

std::int32_t UpdateEngineLogic::modeOneWait(std::int64_t syncLeftMs, std::int64_t frameLeftMs,
                                            std::int64_t doneLeftMs) {
    if (stats_.syncPending != 0)
        return microseconds(syncLeftMs);
    if (frameLeftMs > 0)
        return microseconds(frameLeftMs);
    // No new update is started while flips set the pace, nothing was counted, or one is already
    // pending. The one deadline left is that of an owed refresh.
    if (stats_.flippingMode != 0 || stats_.updateCount == 0 || stats_.updatePending != 0)
        return stats_.refreshPending != 0 ? microseconds(doneLeftMs) : NoDeadline;
    recordFrameInterval(now());
    stats_.updatePending = 1;
    return 0;
}

std::int32_t UpdateEngineLogic::modeTwoWait(std::int64_t syncLeftMs, std::int64_t frameLeftMs,
                                            std::int64_t doneLeftMs) {
    // While an answer is awaited the sleep ends with the frame slot, then with the frame-done
    // window if a refresh is owed, then with the request's own window. This mode does not set
    // updatePending here.
    if (stats_.syncPending != 0) {
        if (syncLeftMs < 0)
            VX_ASSERT_FAILED("time left in the synchronisation window");
        if (frameLeftMs > 0)
            return microseconds(frameLeftMs);
        if (stats_.refreshPending != 0)
            return microseconds(doneLeftMs);
        return microseconds(syncLeftMs);
    }
    if (!renderPendingViewers_.empty()) {
        if (stats_.renderPending == 0 && stats_.isRunning != 0)
            VX_ASSERT_FAILED("a render requested while viewers owe frames");
        return BusyViewersWaitUs;
    }
    if (stats_.isRunning != 0)
        VX_ASSERT_FAILED("nothing to wait for while the canvas runs");
    return NoDeadline;
}

} // namespace vx::dez::update
