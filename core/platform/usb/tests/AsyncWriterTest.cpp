#include "core/platform/usb/async/AsyncWriter.h"
#include "core/platform/usb/Results.h"
#include "core/platform/usb/async/AsyncTransferWatcherThread.h"
#include "core/platform/usb/async/TransferBuffer.h"
#include "core/platform/usb/async/TransferWaitBound.h"
#include "core/platform/usb/tests/ScriptedAdapter.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "tools/vxhost/Descriptors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vx::sys::usb {

struct AsyncWriterTestAccess {
    static std::int32_t error(const AsyncWriter& writer) { return writer.error_.load(); }
};
namespace {

using namespace std::chrono_literals;

// What a writer's subscribers hear, in order, with the thread they heard it on.
class Events : public EventTemplate<AsyncFlushEvent>::Handler,
               public EventTemplate<UsbErrorEvent>::Handler {
public:
    explicit Events(AsyncWriter& writer) : writer_(writer) {
        writer_.flushSource().addHandler(this);
        writer_.errorSource().addHandler(this);
    }
    ~Events() override {
        writer_.flushSource().removeHandler(this);
        writer_.errorSource().removeHandler(this);
    }
    void handle(const EventTemplate<AsyncFlushEvent>::Source*,
                const AsyncFlushEvent& event) override {
        if (onFlush)
            onFlush(event);
        std::lock_guard guard(lock_);
        flushes.push_back(event);
        changed_.notify_all();
    }
    void handle(const EventTemplate<UsbErrorEvent>::Source*, const UsbErrorEvent&) override {
        std::lock_guard guard(lock_);
        ++errors;
        changed_.notify_all();
    }
    bool waitForFlushes(std::size_t count, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return flushes.size() >= count; });
    }
    std::size_t flushCount() {
        std::lock_guard guard(lock_);
        return flushes.size();
    }
    int errorCount() {
        std::lock_guard guard(lock_);
        return errors;
    }

    std::function<void(const AsyncFlushEvent&)> onFlush;
    std::vector<AsyncFlushEvent> flushes;
    int errors = 0;

private:
    AsyncWriter& writer_;
    std::mutex lock_;
    std::condition_variable changed_;
};

// Writes count bytes of a running pattern in requests of at most 8,192 bytes.
std::int32_t writeBytes(AsyncWriter& writer, std::uint64_t count, std::uint8_t& next,
                        std::uint64_t request = 8192) {
    while (count > 0) {
        const std::uint64_t size = std::min(count, request);
        void* room = nullptr;
        EXPECT_EQ(writer.getBuffer(&room, size), 0);
        auto* bytes = static_cast<std::uint8_t*>(room);
        for (std::uint64_t i = 0; i < size; ++i)
            bytes[i] = next++;
        if (const std::int32_t result = writer.commit(room, size); result != 0)
            return result;
        count -= size;
    }
    return 0;
}

// Whether the condition comes true within the limit, looked at every 10 ms.
template <class Condition> bool eventually(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

std::vector<std::size_t> sizesOf(const std::vector<std::vector<std::uint8_t>>& transfers) {
    std::vector<std::size_t> sizes;
    for (const auto& transfer : transfers)
        sizes.push_back(transfer.size());
    return sizes;
}

class AsyncWriterTest : public ::testing::Test {
protected:
    explicit AsyncWriterTest(host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1"))
        : adapter(std::move(script)) {}

    std::unique_ptr<AsyncWriter> makeWriter(std::uint32_t zeroLengthMask = 0xFFFFFFFF) {
        return std::make_unique<AsyncWriter>(*adapter.handle, 0x01,
                                             createDefaultAsyncTransferWatcherFactory()->create(),
                                             511, zeroLengthMask);
    }

    ScriptedAdapter adapter;
};

TEST_F(AsyncWriterTest, FlushEndsTransfersOfFullPacketsWithAZeroLengthPacket) {
    struct Case {
        std::uint64_t bytes;
        std::uint32_t zeroLengthMask;
        std::vector<std::size_t> sent;
    };
    const Case cases[] = {
        {1024, 0xFFFFFFFF, {1024, 0}},
        {1000, 0xFFFFFFFF, {1000}},
        {1024, 0, {1024}},
        {512, 0xFFFFFFFF, {512, 0}},
    };
    std::size_t before = 0;
    for (const Case& c : cases) {
        auto writer = makeWriter(c.zeroLengthMask);
        std::uint8_t pattern = 0;
        EXPECT_EQ(writeBytes(*writer, c.bytes, pattern), 0);
        EXPECT_GE(writer->flush(), 0);
        const auto sent = sizesOf(adapter.device->outTransfers(0x01));
        EXPECT_EQ(std::vector<std::size_t>(sent.begin() + static_cast<std::ptrdiff_t>(before),
                                           sent.end()),
                  c.sent)
            << c.bytes << " " << c.zeroLengthMask;
        before = sent.size();
    }
}

TEST_F(AsyncWriterTest, TransfersAreWholeUnitsAndARequestAcrossTheMarkSpillsIntoTheNextBuffer) {
    auto writer = makeWriter();
    EXPECT_EQ(writer->flush(), 0) << "nothing written";
    EXPECT_EQ(adapter.device->counters().submissions, 0u);

    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*writer, 65536, pattern), 0);
    EXPECT_EQ(writer->flush(), 0) << "a whole unit went out at commit; nothing is left";
    EXPECT_EQ(sizesOf(adapter.device->outTransfers(0x01)), std::vector<std::size_t>{65536});

    // Fill 65,535, then a request of 8,192: 65,536 bytes leave and 8,191 move on.
    EXPECT_EQ(writeBytes(*writer, 65535, pattern, 5000), 0);
    EXPECT_EQ(writeBytes(*writer, 8192, pattern), 0);
    EXPECT_GE(writer->flush(), 0);
    const auto sent = adapter.device->outTransfers(0x01);
    EXPECT_EQ(sizesOf(sent), (std::vector<std::size_t>{65536, 65536, 8191}));
    std::uint8_t expected = 0;
    for (const auto& transfer : sent) {
        for (const std::uint8_t byte : transfer)
            ASSERT_EQ(byte, expected++) << "the bytes leave in the order written";
    }
}

TEST_F(AsyncWriterTest, ATokenWithNothingInFlightIsAnnouncedAtOnce) {
    auto writer = makeWriter();
    Events events(*writer);
    FlushToken token;
    token.words[0] = 0x11223344;
    token.words[1] = 0x55667788;

    EXPECT_EQ(writer->flushAsync(token), 0);
    ASSERT_TRUE(events.waitForFlushes(1)) << "nothing in flight: announced at once";
    EXPECT_EQ(events.flushes[0].first, 0x11223344u);
    EXPECT_EQ(events.flushes[0].reserved, 0u);
    EXPECT_EQ(events.flushes[0].second, 0x55667788u);
}

// Transfers the host has ended by the time they are handed over are not watched; a token after
// them must still come in order, after every transfer submitted before it, with the host ending
// transfers at once, later, or some of each.
TEST_F(AsyncWriterTest, TokensComeInOrderWhenTheHostEndsTransfersAtOnceOrLater) {
    const std::chrono::microseconds delays[] = {0us, 300us};
    for (const std::chrono::microseconds delay : delays) {
        SCOPED_TRACE(delay.count());
        adapter.device->setCompletionDelay(delay);
        auto writer = makeWriter();
        Events events(*writer);
        std::uint8_t pattern = 0;
        constexpr std::uint32_t Frames = 12;
        for (std::uint32_t frame = 0; frame < Frames; ++frame) {
            if (frame == Frames / 2)
                adapter.device->setCompletionDelay(delay.count() == 0 ? 300us : 0us);
            EXPECT_EQ(writeBytes(*writer, frame * 40000 + 100, pattern), 0);
            FlushToken token;
            token.words[0] = frame;
            EXPECT_EQ(writer->flushAsync(token), 0);
        }
        ASSERT_TRUE(events.waitForFlushes(Frames));
        EXPECT_EQ(adapter.device->pendingTransfers(), 0u)
            << "the last token follows every transfer";
        for (std::uint32_t frame = 0; frame < Frames; ++frame)
            EXPECT_EQ(events.flushes[frame].first, frame);
        EXPECT_EQ(events.errorCount(), 0);
    }
}

// A transfer the host fails at once is still followed by the watcher, which fails the writer
// without another call of the producer.
TEST_F(AsyncWriterTest, ATransferTheHostFailsAtOnceFailsTheWriterWithoutAnotherCall) {
    auto writer = makeWriter();
    Events events(*writer);
    adapter.device->failSubmission(1, -71);
    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*writer, 2 * 65536, pattern), 0);
    for (int i = 0; i < 500 && events.errorCount() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(events.errorCount(), 1);
    EXPECT_EQ(AsyncWriterTestAccess::error(*writer), -71);
    EXPECT_EQ(writer->flush(), -71);
    EXPECT_EQ(events.errorCount(), 1);
}

class HeldWriterTest : public AsyncWriterTest {
protected:
    static host::DeviceScript held() {
        host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1");
        script.holdCompletions = true;
        return script;
    }
    HeldWriterTest() : AsyncWriterTest(held()) {}
};

TEST_F(HeldWriterTest, AFlushTokenWaitsForTheTransfersSubmittedBeforeIt) {
    auto writer = makeWriter();
    Events events(*writer);
    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*writer, 2 * 65536 + 100, pattern), 0);
    FlushToken token;
    token.words[0] = 7;
    token.words[1] = 9;
    EXPECT_EQ(writer->flushAsync(token), 0);
    EXPECT_EQ(adapter.device->pendingTransfers(), 3u);
    EXPECT_FALSE(events.waitForFlushes(1, 100ms));

    adapter.device->releaseHeld();
    ASSERT_TRUE(events.waitForFlushes(1));
    EXPECT_EQ(events.flushes[0].first, 7u);
    EXPECT_EQ(events.flushes[0].second, 9u);
    EXPECT_EQ(adapter.device->pendingTransfers(), 0u);
    EXPECT_EQ(events.errorCount(), 0);
}

TEST_F(HeldWriterTest, AFailedTransferFailsTheWriterOnceAndItsFrameIsNeverAnnounced) {
    auto writer = makeWriter();
    Events events(*writer);
    adapter.device->failSubmission(1, -71);
    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*writer, 3 * 65536, pattern), 0);
    FlushToken frame;
    frame.words[0] = 1;
    EXPECT_EQ(writer->flushAsync(frame), 0);
    adapter.device->releaseHeld();

    // The watcher sees the failure without another call of the producer.
    for (int i = 0; i < 500 && events.errorCount() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(events.errorCount(), 1);
    EXPECT_EQ(AsyncWriterTestAccess::error(*writer), -71);

    EXPECT_EQ(writeBytes(*writer, 100, pattern), -71);
    FlushToken next;
    next.words[0] = 2;
    EXPECT_EQ(writer->flushAsync(next), -71);
    EXPECT_EQ(writer->flush(), -71);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(events.flushCount(), 0u) << "no token after the failure is announced";
    EXPECT_EQ(events.errorCount(), 1);
    EXPECT_EQ(adapter.device->counters().submissions, 3u) << "a failed writer submits nothing";
}

TEST_F(HeldWriterTest, TheRingWaitsForItsOldestTransferBeforeReusingIt) {
    auto writer = makeWriter();
    Events events(*writer);
    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*writer, 8 * 65536, pattern), 0);
    EXPECT_EQ(adapter.device->pendingTransfers(), 8u);
    std::thread releaser([this] {
        std::this_thread::sleep_for(200ms);
        adapter.device->releaseHeld();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(writeBytes(*writer, 100, pattern), 0) << "waits for buffer 0, which then ends";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    releaser.join();
    std::thread lateReleaser([this] {
        std::this_thread::sleep_for(50ms);
        adapter.device->releaseHeld();
    });
    EXPECT_GE(writer->flush(), 0);
    lateReleaser.join();
    EXPECT_EQ(adapter.device->outTransfers(0x01).size(), 9u);
    EXPECT_EQ(events.errorCount(), 0);
}

TEST_F(AsyncWriterTest, DestroyingTheWriterWaitsForItsTransfers) {
    adapter.device->setCompletionDelay(150ms);
    auto writer = makeWriter();
    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*writer, 3 * 65536, pattern), 0);
    EXPECT_GT(adapter.device->pendingTransfers(), 0u);
    writer.reset();
    EXPECT_EQ(adapter.device->pendingTransfers(), 0u);
    EXPECT_EQ(adapter.device->outTransfers(0x01).size(), 3u);
}

// The device leaves while frames are in flight and the host ends them later: that is one failed
// transfer (one error, the frame's token never announced, flush fails), and the writer's memory
// stays until the host has ended every transfer, also when the writer goes first.
TEST_F(HeldWriterTest, ARemovalWithTransfersInFlightIsOneFailure) {
    for (const bool destroyFirst : {false, true}) {
        SCOPED_TRACE(destroyFirst);
        ScriptedAdapter removed(held());
        auto writer = std::make_unique<AsyncWriter>(
            *removed.handle, 0x01, createDefaultAsyncTransferWatcherFactory()->create(), 511,
            0xFFFFFFFF);
        auto events = std::make_unique<Events>(*writer);
        std::uint8_t pattern = 0;
        EXPECT_EQ(writeBytes(*writer, 2 * 65536 + 100, pattern), 0);
        FlushToken frame;
        frame.words[0] = 3;
        EXPECT_EQ(writer->flushAsync(frame), 0);
        removed.bus.deviceRemoved(removed.device->hostDevice());
        // The host ends them as it sees the device gone, and reads what it was given (a freed
        // buffer would be read here).
        std::thread host([&removed] {
            std::this_thread::sleep_for(100ms);
            removed.device->unplug();
        });
        if (destroyFirst) {
            events.reset();
            writer.reset();
            EXPECT_EQ(removed.device->pendingTransfers(), 0u);
        } else {
            for (int i = 0; i < 500 && events->errorCount() == 0; ++i)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(events->errorCount(), 1);
            EXPECT_EQ(writer->flush(), host::ScriptedDevice::RemovedStatus);
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(events->flushCount(), 0u) << "the frame did not leave";
            EXPECT_EQ(events->errorCount(), 1);
        }
        host.join();
    }
}

// An adapter that stops reading takes nothing on any endpoint. Once one writer of its link
// fails, a flush that another writer waits in ends with that failure instead of waiting out the
// transfer time-out (it answered -138 after 10 s), and a writer whose transfers are in flight
// with no one waiting fails too; their transfers are cancelled.
TEST(AsyncWriterLink, AFailedWriterEndsTheTransfersTheOtherWritersOfItsLinkWaitFor) {
    host::DeviceScript script = host::vx3AdapterScript(0x0100, u"A1");
    script.holdCompletions = true;
    ScriptedAdapter adapter(std::move(script));
    const auto link = std::make_shared<LinkFailure>();
    auto writerOn = [&](std::uint8_t endpoint) {
        return std::make_unique<AsyncWriter>(*adapter.handle, endpoint,
                                             createDefaultAsyncTransferWatcherFactory()->create(),
                                             511, 0, link);
    };
    auto unwatched = writerOn(host::vx3_adapter::LowHeadsOut);
    auto waiting = writerOn(host::vx3_adapter::ManagementOut);
    auto failing = writerOn(host::vx3_adapter::HighHeadsOut);
    Events unwatchedEvents(*unwatched);
    Events waitingEvents(*waiting);

    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*unwatched, 100, pattern), 0);
    EXPECT_EQ(unwatched->flushAsync(FlushToken{}), 0);
    EXPECT_EQ(writeBytes(*waiting, 100, pattern), 0);
    auto flushed = std::async(std::launch::async, [&] { return waiting->flush(); });
    ASSERT_TRUE(eventually([&] { return adapter.device->pendingTransfers() == 2; }));

    adapter.device->refuseSubmission(2, -71);
    EXPECT_EQ(writeBytes(*failing, 100, pattern), 0);
    EXPECT_EQ(failing->flush(), -71);

    EXPECT_EQ(flushed.get(), -71) << "the flush ends with the link, not by its own time-out";
    EXPECT_EQ(AsyncWriterTestAccess::error(*waiting), -71);
    EXPECT_EQ(waitingEvents.errorCount(), 1);
    ASSERT_TRUE(eventually([&] { return unwatchedEvents.errorCount() == 1; }));
    EXPECT_EQ(AsyncWriterTestAccess::error(*unwatched), -71);
    EXPECT_TRUE(adapter.device->waitIdle(5000ms)) << "the held transfers are cancelled";
    EXPECT_EQ(link->status(), -71);
}

// The watcher's poll may be the first to see the link's failure, while the writer's own thread is
// about to collect the same transfer: the host still holds it, so collecting the failure the
// poll kept must cancel it too, or the slot's memory goes back to the writer under the host.
TEST(AsyncWriterLink, ATransferWhoseLinkFailureAPollSawIsCancelledWhenCollected) {
    host::DeviceScript script = host::vx3AdapterScript(0x0100, u"A1");
    script.holdCompletions = true;
    ScriptedAdapter adapter(std::move(script));
    const auto link = std::make_shared<LinkFailure>();
    TransferBuffer buffer(*adapter.handle, 0, host::vx3_adapter::LowHeadsOut, link);
    ASSERT_GT(buffer.submit(100), 0);
    ASSERT_EQ(adapter.device->pendingTransfers(), 1u);

    link->raise(-71);
    EXPECT_FALSE(buffer.isDone(0));
    EXPECT_EQ(buffer.failure(), -71);
    EXPECT_EQ(buffer.complete(), -71);
    EXPECT_TRUE(adapter.device->waitIdle(1000ms)) << "the transfer the host held is cancelled";
    EXPECT_EQ(adapter.device->counters().cancels, 1u);
}

// A thread that must not be held for the whole transfer time-out bounds its waits: a transfer
// that the adapter does not take within the bound fails as timed out and is cancelled (without
// the bound the flush waited until the host below ended it well); bounds nest, the shortest
// holding, and end with their scope.
TEST_F(HeldWriterTest, AThreadsTransferWaitBoundFailsATransferThatDoesNotEndWithinIt) {
    auto writer = makeWriter();
    Events events(*writer);
    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*writer, 100, pattern), 0);
    std::thread lateHost([this] {
        std::this_thread::sleep_for(3s);
        adapter.device->releaseHeld();
    });
    {
        const TransferWaitBound bound(100ms);
        EXPECT_EQ(writer->flush(), ResultTimedOut);
    }
    lateHost.join();
    EXPECT_EQ(events.errorCount(), 1);
    EXPECT_EQ(adapter.device->counters().cancels, 1u);
    EXPECT_TRUE(adapter.device->outTransfers(0x01).empty());

    EXPECT_EQ(TransferWaitBound::limit(10000), 10000u) << "no bound";
    {
        const TransferWaitBound outer(300ms);
        EXPECT_EQ(TransferWaitBound::limit(10000), 300u);
        EXPECT_EQ(TransferWaitBound::limit(200), 200u);
        {
            const TransferWaitBound longer(1000ms);
            EXPECT_EQ(TransferWaitBound::limit(10000), 300u) << "the outer bound is shorter";
        }
        {
            const TransferWaitBound shorter(50ms);
            EXPECT_EQ(TransferWaitBound::limit(10000), 50u);
        }
        EXPECT_EQ(TransferWaitBound::limit(10000), 300u);
    }
    EXPECT_EQ(TransferWaitBound::limit(10000), 10000u) << "the bound ends with its scope";
}

// A stop carried by the bound ends the waits of its thread at once, however long the bound
// (without it the flush waited until the host ended the transfer 1.5 s later); a bound inside
// keeps the stop, and a stop raised before the wait ends it without waiting at all.
TEST_F(HeldWriterTest, AStopRaisedByAnotherThreadEndsTheBoundThreadsTransferWait) {
    for (const bool raisedFirst : {false, true}) {
        SCOPED_TRACE(raisedFirst);
        ScriptedAdapter stalled(held());
        auto writer = std::make_unique<AsyncWriter>(
            *stalled.handle, 0x01, createDefaultAsyncTransferWatcherFactory()->create(), 511, 0);
        Events events(*writer);
        std::uint8_t pattern = 0;
        EXPECT_EQ(writeBytes(*writer, 100, pattern), 0);
        TransferStop stop;
        if (raisedFirst)
            stop.raise();
        std::thread owner([&stop] {
            std::this_thread::sleep_for(100ms);
            stop.raise();
        });
        std::thread lateHost([&stalled] {
            std::this_thread::sleep_for(1500ms);
            stalled.device->releaseHeld();
        });
        {
            const TransferWaitBound bound(10000ms, &stop);
            const TransferWaitBound inner(5000ms);
            EXPECT_EQ(TransferWaitBound::stop(), &stop);
            EXPECT_EQ(writer->flush(), ResultTimedOut);
            EXPECT_EQ(stalled.device->counters().cancels, 1u)
                << "cancelled before the host ended it";
        }
        EXPECT_EQ(TransferWaitBound::stop(), nullptr) << "the stop ends with its bound";
        owner.join();
        lateHost.join();
        EXPECT_EQ(events.errorCount(), 1);
        EXPECT_TRUE(stalled.device->outTransfers(0x01).empty());
    }
}

// The device leaves after the watcher has collected every transfer the host ended: the removal
// lowers the contexts' ends under transfers already collected, and a flush or the writer's
// teardown then answers at once (each buffer waited a 200 ms slice for an end that had come
// already: 1.6 s for one writer, on the device manager's thread during a device's teardown).
TEST_F(AsyncWriterTest, ARemovalAfterTheTransfersWereCollectedLeavesNothingToWaitFor) {
    ScriptedAdapter removed;
    auto writer = std::make_unique<AsyncWriter>(
        *removed.handle, 0x01, createDefaultAsyncTransferWatcherFactory()->create(), 511, 0);
    auto events = std::make_unique<Events>(*writer);
    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*writer, AsyncWriter::BufferCount * 65536, pattern), 0);
    EXPECT_EQ(writer->flushAsync(FlushToken{}), 0);
    ASSERT_TRUE(events->waitForFlushes(1)) << "the watcher collected every transfer";
    removed.bus.deviceRemoved(removed.device->hostDevice());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_GE(writer->flush(), 0);
    EXPECT_EQ(events->errorCount(), 0) << "the bytes had left before the removal";
    events.reset();
    writer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms);
}

// A host that ends the transfers of a removed device well still had them in hand: the writer
// that goes meanwhile leaves its memory to the host until then.
TEST_F(HeldWriterTest, AWriterGoneAfterRemovalLeavesItsMemoryToTheHost) {
    ScriptedAdapter removed(held());
    auto writer = std::make_unique<AsyncWriter>(
        *removed.handle, 0x01, createDefaultAsyncTransferWatcherFactory()->create(), 511, 0);
    std::uint8_t pattern = 0;
    EXPECT_EQ(writeBytes(*writer, 65536, pattern), 0);
    removed.bus.deviceRemoved(removed.device->hostDevice());
    std::thread host([&removed] {
        std::this_thread::sleep_for(100ms);
        removed.device->releaseHeld();
    });
    writer.reset();
    host.join();
    ASSERT_EQ(removed.device->outTransfers(0x01).size(), 1u);
    EXPECT_EQ(removed.device->outTransfers(0x01)[0][1], 1u) << "the bytes written";
}

// The host's removal thread takes the device while the producer submits and the watcher waits:
// the removal fails the writer at most once, and once it has failed it stays so.
TEST(AsyncWriterRemoval, RemovalRacesSubmitAndWait) {
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ScriptedAdapter removed;
        removed.device->setCompletionDelay(100us);
        auto writer = std::make_unique<AsyncWriter>(
            *removed.handle, 0x01, createDefaultAsyncTransferWatcherFactory()->create(), 511, 0);
        Events events(*writer);
        std::atomic<bool> failed{false};
        std::thread producer([&] {
            std::uint8_t pattern = 0;
            for (std::uint32_t frame = 0; frame < 100 && !failed; ++frame) {
                FlushToken token;
                token.words[0] = frame;
                if (writeBytes(*writer, 70000, pattern) != 0 || writer->flushAsync(token) != 0)
                    failed = true;
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(round * 400));
        removed.bus.deviceRemoved(removed.device->hostDevice());
        removed.device->unplug();
        producer.join();
        EXPECT_LE(events.errorCount(), 1);
        if (failed) {
            EXPECT_EQ(events.errorCount(), 1);
            EXPECT_LT(writer->flush(), 0);
        }
    }
}

TEST_F(AsyncWriterTest, CallerErrorsAreErrorsAndLeaveTheWriterUsable) {
    assertion::AssertRecorder recorder;
    auto writer = makeWriter();
    void* room = nullptr;
    EXPECT_EQ(writer->getBuffer(&room, 8193), ResultInvalidArgument);
    EXPECT_EQ(room, nullptr);
    EXPECT_EQ(writer->commit(room, 10), ResultInvalidArgument) << "no getBuffer before";

    EXPECT_EQ(writer->getBuffer(&room, 100), 0);
    EXPECT_EQ(writer->commit(static_cast<char*>(room) + 1, 10), ResultInvalidArgument);
    EXPECT_EQ(writer->getBuffer(&room, 100), 0);
    EXPECT_EQ(writer->commit(room, 101), ResultInvalidArgument) << "more than was asked for";
    EXPECT_EQ(recorder.count(), 4u);

    // Every refused call left the writer free for another thread.
    std::thread other([&writer] {
        std::uint8_t pattern = 0;
        EXPECT_EQ(writeBytes(*writer, 1000, pattern), 0);
        EXPECT_GE(writer->flush(), 0);
    });
    other.join();
    EXPECT_EQ(sizesOf(adapter.device->outTransfers(0x01)), std::vector<std::size_t>{1000});
}

TEST_F(AsyncWriterTest, AnExceptionBetweenRequestAndCommitLeavesTheWriterFree) {
    auto writer = makeWriter();
    try {
        ZeroCopyWrite write(*writer, 500);
        ASSERT_EQ(write.status(), 0);
        throw std::runtime_error("the producer failed");
    } catch (const std::runtime_error&) {
    }
    // A thread that asks again without committing gives its earlier room back.
    void* room = nullptr;
    EXPECT_EQ(writer->getBuffer(&room, 200), 0);
    EXPECT_EQ(writer->getBuffer(&room, 300), 0);
    std::memset(room, 0x5A, 300);
    EXPECT_EQ(writer->commit(room, 300), 0);

    std::thread other([&writer] { EXPECT_GE(writer->flush(), 0); });
    other.join();
    EXPECT_EQ(sizesOf(adapter.device->outTransfers(0x01)), std::vector<std::size_t>{300});
}

// Flush handlers run on the watcher's thread and may write again; the producer meanwhile floods
// the watcher's ring. Neither may wait for the other.
TEST_F(AsyncWriterTest, FlushHandlersThatWriteAgainDoNotStallTheProducer) {
    adapter.device->setCompletionDelay(200us);
    auto writer = makeWriter();
    Events events(*writer);
    std::atomic<int> rewritten{0};
    events.onFlush = [&](const AsyncFlushEvent& event) {
        if (event.first % 2 == 0) {
            std::uint8_t pattern = 0;
            EXPECT_EQ(writeBytes(*writer, 70000, pattern), 0);
            FlushToken again;
            again.words[0] = event.first + 1;
            EXPECT_EQ(writer->flushAsync(again), 0);
            ++rewritten;
        }
    };
    std::uint8_t pattern = 0;
    constexpr std::uint32_t Frames = 40;
    for (std::uint32_t frame = 0; frame < Frames; ++frame) {
        EXPECT_EQ(writeBytes(*writer, 3 * 65536 + 17, pattern), 0);
        FlushToken token;
        token.words[0] = frame * 2;
        EXPECT_EQ(writer->flushAsync(token), 0);
    }
    ASSERT_TRUE(events.waitForFlushes(2 * Frames, 20000ms));
    EXPECT_EQ(rewritten.load(), static_cast<int>(Frames));
    EXPECT_EQ(events.errorCount(), 0);
}

} // namespace
} // namespace vx::sys::usb
