/*
 * Tests that the transfer watcher announces a flush token only after the transfers watched before
 * it have ended. The tests feed it FakeTransfers, whose end they control through a flag, and
 * collect the announcements with Announced, which records tokens on the watcher's thread and lets
 * the test thread wait for them. Checks that nothing is announced use short waits, the others up
 * to 3 s. Declaration order matters: Announced unregisters in its destructor, so it must be
 * destroyed before its watcher.
 */
#include "core/platform/usb/async/AsyncTransferWatcherThread.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "os/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vx::sys::usb {
namespace {

using namespace std::chrono_literals;

class Announced : public EventTemplate<AsyncFlushEvent>::Handler {
public:
    explicit Announced(AsyncTransferWatcher& watcher) : watcher_(watcher) {
        // Registered in the body, when the lock and the lists are already built, as an
        // announcement may arrive from another thread straight away.
        watcher_.addHandler(this);
    }
    ~Announced() override { watcher_.removeHandler(this); }
    void handle(const EventTemplate<AsyncFlushEvent>::Source*,
                const AsyncFlushEvent& event) override {
        // Token and thread id are added under one lock, so a test that has seen a token also finds
        // its thread id.
        std::lock_guard guard(lock_);
        tokens_.push_back(event.first);
        threads_.push_back(os::currentThreadId());
        changed_.notify_all();
    }
    std::vector<std::uint32_t> waitFor(std::size_t count,
                                       std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock guard(lock_);
        // The result of the wait is ignored: on a time-out the caller gets whatever has arrived,
        // which is how tests check for an empty list.
        changed_.wait_for(guard, limit, [&] { return tokens_.size() >= count; });
        return tokens_;
    }
    std::vector<std::uint32_t> threads() {
        std::lock_guard guard(lock_);
        return threads_;
    }

private:
    AsyncTransferWatcher& watcher_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::uint32_t> tokens_;
    std::vector<std::uint32_t> threads_;
};

// A transfer that ends when the test says so. The callback made here points back to this object,
// which must outlive the watcher's use of the transfer.
struct FakeTransfer {
    std::atomic<bool> ended{false};
    std::shared_ptr<async::Transfer> make(std::int32_t index) {
        auto transfer = std::make_shared<async::Transfer>();
        transfer->index = index;
        transfer->isComplete = [this](std::uint32_t milliseconds) {
            // Sleeps for the full time when not ended, like a real wait that runs out, then reads
            // the flag again to catch an end during the sleep.
            if (!ended.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return ended.load();
        };
        return transfer;
    }
};

FlushToken tokenOf(std::uint32_t first) {
    FlushToken token;
    token.words[0] = first;
    return token;
}

TEST(AsyncTransferWatcher, ATokenWithNothingWatchedIsAnnouncedAtOnceOnTheWatchersThread) {
    AsyncTransferWatcherController watcher;
    Announced announced(watcher);
    watcher.notifyFlushed(tokenOf(5));
    EXPECT_EQ(announced.waitFor(1), std::vector<std::uint32_t>{5});
    // The wait above has already seen the token, so the list has an entry; if it had none, at()
    // would throw and fail the test.
    EXPECT_NE(announced.threads().at(0), os::currentThreadId());
}

TEST(AsyncTransferWatcher, TokensWaitForEveryTransferBeforeThemInSubmissionOrder) {
    AsyncTransferWatcherController watcher;
    Announced announced(watcher);
    FakeTransfer a;
    FakeTransfer b;
    watcher.watch(0, a.make(0));
    watcher.notifyFlushed(tokenOf(1));
    watcher.watch(1, b.make(1));
    watcher.notifyFlushed(tokenOf(2));

    // Ending B alone must release nothing: token 1 waits for A, and token 2 for both A and B. Once
    // A ends, both come out in order.
    b.ended = true;
    EXPECT_TRUE(announced.waitFor(1, 100ms).empty()) << "B ended first, A still runs";
    a.ended = true;
    EXPECT_EQ(announced.waitFor(2), (std::vector<std::uint32_t>{1, 2}));
}

TEST(AsyncTransferWatcher, TransfersTheWriterCompletedItselfAreReapedWithoutAPoll) {
    AsyncTransferWatcherController watcher;
    Announced announced(watcher);
    FakeTransfer never;
    watcher.watch(3, never.make(3));
    watcher.notifyFlushed(tokenOf(8));
    watcher.transferDone(6); // no live entry: ignored
    EXPECT_TRUE(announced.waitFor(1, 50ms).empty());
    // The flag of this transfer stays false, so token 8 can only be released by this call.
    watcher.transferDone(3);
    EXPECT_EQ(announced.waitFor(1), std::vector<std::uint32_t>{8});
}

TEST(AsyncTransferWatcher, StoppingDropsTheTokensOfTransfersStillWatched) {
    auto watcher = std::make_unique<AsyncTransferWatcherController>();
    FakeTransfer never;
    {
        Announced announced(*watcher);
        watcher->watch(0, never.make(0));
        watcher->notifyFlushed(tokenOf(1));
        watcher->stop();
        // Stopping twice must do no harm.
        watcher->stop();
        EXPECT_TRUE(announced.waitFor(1, 50ms).empty());
        // Calls after the end are dropped, and do not wait for a ring nobody empties.
        for (int i = 0; i < 20; ++i)
            watcher->notifyFlushed(tokenOf(2));
    }
    // The watcher must go first: left to the end of the scope, the fake would be destroyed before
    // it, while the watched transfer's callback points into the fake.
    watcher.reset();
}

TEST(AsyncTransferWatcher, ASecondLiveEntryForAnIndexIsReported) {
    // Declared before the watcher, so it is still there for reports made while the watcher shuts
    // down.
    assertion::AssertRecorder recorder;
    AsyncTransferWatcherController watcher;
    FakeTransfer first;
    FakeTransfer second;
    watcher.watch(2, first.make(2));
    watcher.watch(2, second.make(2));
    // The first never ends before the second has been seen.
    for (int i = 0; i < 300 && recorder.count() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // The loop above allows 300 x 10 ms = 3 s for the report to come from the other thread.
    EXPECT_EQ(recorder.count(), 1u);
    Announced announced(watcher);
    watcher.notifyFlushed(tokenOf(1));
    first.ended = true;
    second.ended = true;
    // The duplicate is reported but does not jam the watcher: once both transfers have ended, the
    // token still comes through.
    EXPECT_EQ(announced.waitFor(1), std::vector<std::uint32_t>{1});
}

TEST(AsyncTransferWatcher, TheNoOpWatcherNeverAnnounces) {
    const auto watcher = createNoOpAsyncTransferWatcherFactory()->create();
    Announced announced(*watcher);
    FakeTransfer transfer;
    auto watched = transfer.make(0);
    watcher->watch(0, watched);
    // The test's own pointer is the one left, so the watcher kept no copy of the transfer.
    EXPECT_EQ(watched.use_count(), 1) << "released at once";
    watcher->notifyFlushed(tokenOf(1));
    EXPECT_TRUE(announced.waitFor(1, 50ms).empty());
    watcher->stop();
}

} // namespace
} // namespace vx::sys::usb
