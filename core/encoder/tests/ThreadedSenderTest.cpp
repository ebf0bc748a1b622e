// The tile-group sender thread and the kind-3 encoder around an external encoder.

#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/threaded/ThreadedTGSender.h"
#include "core/encoder/threaded/ThreadedTileGroupEncoder.h"
#include "core/encoder/tiles/TileSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vx::nazo::vx3::encoder {

// Forwards a ready-made command to post(), so that a test can queue one with a kind of its own
// choosing instead of going through send().
struct ThreadedTGSenderTestAccess {
    static void post(ThreadedTGSender& sender, const TileGroupSendCommand& command) {
        sender.post(command);
    }
};

namespace {

// Keeps what the sender writes; waits for it with a generous deadline.
class RawRecorder final : public TileSink {
public:
    void writeRaw(const std::uint8_t* bytes, std::size_t length) override {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            writes_.emplace_back(bytes, bytes + length);
        }
        changed_.notify_all();
    }
    bool encodeTile(std::int32_t, std::int32_t) override { return false; }
    std::uint8_t* countArray() override { return nullptr; }
    std::int16_t* coefficientBuffer() override { return nullptr; }
    void selectChannel(int channel) override { channel_ = channel; }

    // Returns a copy taken under the lock, so the caller can inspect it while the sender goes on
    // writing. On a timeout it holds fewer than count writes, which is why the tests assert the
    // size before they index.
    std::vector<std::vector<std::uint8_t>> waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return writes_.size() >= count; });
        return writes_;
    }
    int channel_ = -1;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> writes_;
};

// Elements of 64 bytes, element i holding i % 60 + 4 bytes: its length, then the value i.
std::vector<std::uint8_t> elementArray(std::size_t count) {
    std::vector<std::uint8_t> array(count * 64);
    for (std::size_t i = 0; i < count; ++i) {
        // Lengths run from 4 to 63, so an element never fills its stride of 64: element 3 has 7
        // bytes, element 60 is back at 4. Byte 1 is left 0.
        array[i * 64] = static_cast<std::uint8_t>(i % 60 + 4);
        for (std::size_t j = 2; j < i % 60 + 4; ++j)
            array[i * 64 + j] = static_cast<std::uint8_t>(i);
    }
    return array;
}

TEST(ThreadedTGSender, WritesTheElementsOfEachCommandInTheirOrderOnItsThread) {
    RawRecorder target;
    const auto array = elementArray(8);
    ThreadedTGSender sender(target);
    sender.send({3, 1}, array.data(), 64);
    sender.send({}, array.data(), 64); // nothing to write
    // An unknown kind: logged, nothing written.
    ThreadedTGSenderTestAccess::post(sender, {7, {2}, array.data(), 64});
    // Follows the two commands that write nothing, so its arrival as the third write shows that
    // both were passed over and the thread went on. Had the unknown kind written element 2, the
    // third size would be 6, not 9.
    sender.send({5}, array.data(), 64);
    const auto writes = target.waitFor(3);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], std::vector<std::uint8_t>(array.begin() + 192, array.begin() + 199));
    EXPECT_EQ(writes[1], std::vector<std::uint8_t>(array.begin() + 64, array.begin() + 69));
    EXPECT_EQ(writes[2].size(), 9u);
}

TEST(ThreadedTGSender, RefusesAnElementLongerThanItsStride) {
    RawRecorder target;
    auto array = elementArray(2);
    array[64] = 200; // element 1 claims 200 bytes of 64
    ThreadedTGSender sender(target);
    // The bad element goes first: once element 0 has arrived with its 4 bytes, element 1 has
    // already been dealt with. A single write thus proves the refusal and that the rest of the
    // command is still carried out.
    sender.send({1, 0}, array.data(), 64);
    const auto writes = target.waitFor(1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].size(), 4u);
}

// Blocks the sender thread inside its first write until released.
class GatedRecorder final : public TileSink {
public:
    void writeRaw(const std::uint8_t*, std::size_t) override {
        std::unique_lock<std::mutex> lock(lock_);
        ++writes;
        entered_.notify_all();
        // The wait gives up lock_, so waitEntered() and release() can get in while the sender
        // thread is held here. released is never reset, so later writes pass straight through.
        open_.wait(lock, [&] { return released; });
    }
    bool encodeTile(std::int32_t, std::int32_t) override { return false; }
    std::uint8_t* countArray() override { return nullptr; }
    std::int16_t* coefficientBuffer() override { return nullptr; }
    void selectChannel(int) override {}

    bool waitEntered() {
        std::unique_lock<std::mutex> lock(lock_);
        return entered_.wait_for(lock, std::chrono::seconds(10), [&] { return writes > 0; });
    }
    void release() {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            released = true;
        }
        open_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable entered_;
    std::condition_variable open_;
    int writes = 0;
    bool released = false;
};

TEST(ThreadedTGSender, AFullQueueIsAnAssertionAndThenAnInternalError) {
    test::AssertScope asserts;
    GatedRecorder target;
    const auto array = elementArray(1);
    ThreadedTGSender sender(target);
    sender.send({0}, array.data(), 64);
    ASSERT_TRUE(target.waitEntered()); // the first command stays queued while it is written
    // With the first command still in its slot, queueLength - 1 more fill the queue exactly,
    // without an assertion; the next one is refused.
    for (std::uint32_t i = 0; i < ThreadedTGSender::queueLength - 1; ++i)
        sender.send({0}, array.data(), 64);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_THROW(sender.send({0}, array.data(), 64), sys::InternalError);
    EXPECT_EQ(asserts.count(), 1u);
    // Has to come before the sender is destroyed at the end of the scope, because its thread sits
    // in writeRaw() in a wait without a deadline.
    target.release();
}

TEST(ThreadedTGSender, AStopRaisedDuringAWriteDropsTheCommandsStillQueued) {
    GatedRecorder target;
    const auto array = elementArray(1);
    {
        ThreadedTGSender sender(target);
        sender.send({0}, array.data(), 64);
        ASSERT_TRUE(target.waitEntered());
        for (std::uint32_t i = 0; i < ThreadedTGSender::queueLength - 1; ++i)
            sender.send({0}, array.data(), 64);
        // The stop is raised while the first write is still held, so the thread finds it when that
        // write returns. Released first, it could go on to the queued commands.
        sender.requestStop();
        target.release();
        // The thread ends by itself; joined here, it is gone before the destructor begins.
        ASSERT_TRUE(sender.join(sys::WaitForever));
    }
    // The held write completes and the queueLength - 1 behind it are dropped. The count is read
    // without the lock because the thread has been joined.
    EXPECT_EQ(target.writes, 1);
}

class FakeExternal final : public ExternalEncoder {
public:
    explicit FakeExternal(std::vector<std::uint8_t>& array) : array_(array) {}
    void setSize(std::int32_t width, std::int32_t height) override { size = {0, 0, width, height}; }
    void submitRegion(const sys::geometry::RectL& region, TileSize) override { box = region; }
    // Hands out a view into the test's array, which must outlive this object. An array of 6400
    // bytes gives 6400 / 64 = 100 elements.
    CodedElements codedElements() const override {
        return {array_.data(), 64, static_cast<std::uint32_t>(array_.size() / 64)};
    }
    sys::geometry::RectL size;
    sys::geometry::RectL box;

private:
    std::vector<std::uint8_t>& array_;
};

class FakeExternalFactory final : public ExternalEncoderFactory {
public:
    explicit FakeExternalFactory(std::vector<std::uint8_t>& array) : array_(array) {}
    std::unique_ptr<ExternalEncoder> create() const override {
        auto external = std::make_unique<FakeExternal>(array_);
        // Ownership passes to the caller; made lets the test look at the object for as long as the
        // caller keeps it. It is mutable because create() is const.
        made = external.get();
        return external;
    }
    mutable FakeExternal* made = nullptr;

private:
    std::vector<std::uint8_t>& array_;
};

TEST(ThreadedTileGroupEncoder, SendsTheGridTileAtEachGroupsCornerAndBoxesTheGroups) {
    test::AssertScope asserts;
    auto array = elementArray(100);
    FakeExternalFactory externals(array);
    ThreadedTGSenderFactory senders;
    auto sink = std::make_unique<RawRecorder>();
    RawRecorder& target = *sink;
    ThreadedTileGroupEncoder encoder(nullptr, std::move(sink), externals, senders,
                                     encoderstats::createStatsGatherer());
    encoder.setSize(1920, 1080);
    EXPECT_EQ(externals.made->size, (sys::geometry::RectL{0, 0, 1920, 1080}));
    TileGroup group;
    group.rect = {128, 32, 64, 16};
    TileGroup beyond; // tile 30 x 200 lies past the external encoder's 100 elements
    beyond.rect = {0, 3200, 64, 16};
    encoder.encode({group, beyond}, {64, 16});
    // The box reaches from the origin to the farthest edges of the two groups: 128 + 64 = 192
    // across and 3200 + 16 = 3216 down. The group without an element counts too.
    EXPECT_EQ(externals.made->box, (sys::geometry::RectL{0, 0, 192, 3216}));
    const auto writes = target.waitFor(1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0][2], 62u); // element 2 x 30 + 2
    EXPECT_EQ(asserts.count(), 1u);

    encoder.selectChannel(1);
    EXPECT_EQ(target.channel_, 1);
    EXPECT_NO_THROW(encoder.setPacking(2));
    EXPECT_THROW(encoder.setPacking(1), std::runtime_error);
    EXPECT_FALSE(encoder.isParallel());
}

} // namespace
} // namespace vx::nazo::vx3::encoder
