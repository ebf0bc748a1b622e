// The first-generation USB link's bulk path against a simulated board: how writes fill and submit
// the 64 KiB buffers, which endpoint each channel reaches, the end-of-batch request of sync, and
// what a refused submission, a failed transfer and a transfer that never ends leave behind.

#include "core/legacy/links/UsbLinkErrors.h"
#include "core/legacy/tests/links/BoardWorld.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vx;
using namespace vx::nazo;
using vx::nazo::test::BoardWorld;
using vx::nazosim::BoardForm;
using vx::nazosim::BoardSetup;

namespace {

std::uint32_t pathCodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const sys::MessageException& e) {
        return e.getMessageId();
    }
    return 0;
}

BoardSetup pathBoardOf(BoardForm form) {
    BoardSetup setup;
    setup.form = form;
    if (form == BoardForm::Pirra) {
        setup.chipBits = 1;
        setup.variantRegister = 0x90; // two endpoints wanted
    }
    return setup;
}

// A link to the board as the register layer opens it: capabilities read, initialised by a first
// write, which is then sent.
struct PathWorld {
    explicit PathWorld(BoardForm form) : world(pathBoardOf(form)) {
        link = world.type->createConn("0120-FG1", 512, 0);
        NazoCapabilities capabilities; // the endpoints in use are counted here
        link->readCapabilities(capabilities);
        const std::uint8_t start[4] = {0xAF, 0x20, 0x1F, 0x00};
        link->write(0, start, sizeof start);
        link->sync(false);
        before01 = world.device->outTransfers(0x01).size();
        second = form == BoardForm::Pirra ? 0x0A : 0x03;
        beforeSecond = world.device->outTransfers(second).size();
    }
    std::vector<std::vector<std::uint8_t>> sent(std::uint8_t endpoint) const {
        auto all = world.device->outTransfers(endpoint);
        const std::size_t before = endpoint == 0x01 ? before01 : beforeSecond;
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    BoardWorld world;
    std::unique_ptr<NazoConn> link;
    std::size_t before01 = 0;
    std::uint8_t second = 0;
    std::size_t beforeSecond = 0;
};

} // namespace

TEST(UsbLinkPaths, AFullBufferIsSubmittedAtOnceAndTheRestWaitsForSync) {
    PathWorld w(BoardForm::Dunmo);
    const std::vector<std::uint8_t> block(65536, 0);
    ASSERT_EQ(w.link->write(0, block.data(), block.size()), 65536u);
    ASSERT_EQ(w.sent(0x01).size(), 1u) << "65,536 bytes fill one buffer, submitted at once";
    EXPECT_EQ(w.sent(0x01)[0].size(), 65536u);

    const std::vector<std::uint8_t> more(65537, 0);
    ASSERT_EQ(w.link->write(0, more.data(), more.size()), 65537u);
    EXPECT_EQ(w.sent(0x01).size(), 2u) << "one byte stays in the next buffer";
    const std::size_t batches = w.world.board.requestCount(0x14);
    w.link->sync(false);
    ASSERT_EQ(w.sent(0x01).size(), 3u);
    EXPECT_EQ(w.sent(0x01)[2].size(), 1u);
    EXPECT_EQ(w.world.board.requestCount(0x14), batches) << "sync(false), one endpoint: no 0x14";
    w.link->sync(true);
    EXPECT_EQ(w.world.board.requestCount(0x14), batches + 1);
}

TEST(UsbLinkPaths, ChannelsPickTheirEndpoints) {
    const std::uint8_t bytes[3] = {1, 2, 3};
    {
        SCOPED_TRACE("one endpoint in use");
        PathWorld w(BoardForm::Dunmo);
        for (const std::int32_t channel : {1, 2, 3}) {
            w.link->write(channel, bytes, sizeof bytes);
            w.link->sync(false);
        }
        EXPECT_EQ(w.sent(0x01).size(), 3u) << "every channel writes endpoint 0, channel 3 once";
        EXPECT_TRUE(w.sent(w.second).empty());
    }
    {
        SCOPED_TRACE("two endpoints in use");
        PathWorld w(BoardForm::Pirra);
        w.link->write(2, bytes, sizeof bytes); // a tie: the higher endpoint
        w.link->sync(false);
        EXPECT_EQ(w.sent(0x0A).size(), 1u);
        EXPECT_TRUE(w.sent(0x01).empty());
        w.link->write(3, bytes, sizeof bytes); // both, the one not used last first
        w.link->sync(false);
        EXPECT_EQ(w.sent(0x01).size(), 1u);
        EXPECT_EQ(w.sent(0x0A).size(), 2u);
        EXPECT_EQ(w.sent(0x0A)[1], std::vector<std::uint8_t>(bytes, bytes + 3));
    }
}

TEST(UsbLinkPaths, ARefusedSubmissionOrAFailedTransferClosesTheLink) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "failed");
        PathWorld w(BoardForm::Dunmo);
        const std::uint64_t next = w.world.device->counters().submissions;
        if (refused)
            w.world.device->refuseSubmission(next, -5);
        else
            w.world.device->failSubmission(next, -5);
        const std::uint8_t bytes[3] = {1, 2, 3};
        w.link->write(0, bytes, sizeof bytes);
        EXPECT_EQ(pathCodeOf([&] { w.link->sync(false); }), usbcode::TransferFailed);
        EXPECT_EQ(w.link->write(0, bytes, sizeof bytes), 0u) << "closed: nothing is taken";
        EXPECT_EQ(pathCodeOf([&] { w.link->sync(false); }), usbcode::Closed);
    }
}

// The link waits its 5.5 s for a transfer that never ends, then halts the board.
TEST(UsbLinkPaths, ATransferThatNeverEndsHaltsTheBoardAndTimesOut) {
    PathWorld w(BoardForm::Dunmo);
    w.world.device->setStalled(true);
    const std::size_t halts = w.world.board.requestCount(0x15);
    const std::uint8_t bytes[3] = {1, 2, 3};
    w.link->write(0, bytes, sizeof bytes);
    EXPECT_EQ(pathCodeOf([&] { w.link->sync(false); }), usbcode::TimedOut);
    EXPECT_EQ(w.world.board.requestCount(0x15), halts + 3) << "the Dunmo halt sequence";
    EXPECT_EQ(pathCodeOf([&] { w.link->sync(false); }), usbcode::Closed);
    w.world.device->setStalled(false);
}
