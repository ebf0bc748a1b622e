/*
 * Checks how a source and a viewer are joined and parted: each takes one partner at a time, events
 * from one side arrive as calls on the other, and a refused join leaves the earlier one working.
 * The fixture's source and viewers write into one shared log, and comparing that log as a whole
 * also catches extra or misordered calls. Some tests join the halves directly, others through a
 * SourceViewerConnection, which joins them on construction and holds both until it is destroyed.
 */
#include "core/dez/connection/SourceViewerConnection.h"
#include "core/dez/tests/ConnectionDoubles.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace vx::dez {

// Reads the join pointer of either half while holding that half's own lock, so the answer is
// consistent even if another thread is joining or parting.
struct ConnectionTestAccess {
    static bool isJoined(const SourceConnection& connection) {
        sys::ScopedLock lock(connection.lock_);
        return connection.joined_ != nullptr;
    }
    static bool isJoined(const ViewerConnection& connection) {
        sys::ScopedLock lock(connection.lock_);
        return connection.joined_ != nullptr;
    }
};

namespace test {
namespace {

using sys::geometry::Rotation;

// Returns the message id of the MessageException that the call throws, or 0 when it returns
// normally. Other exception types pass through to the test.
std::uint32_t codeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const sys::MessageException& error) {
        return error.getMessageId();
    }
    return 0;
}

// Builds an aliasing pointer: it points at the connection half but shares the source's reference
// count. That is why source.use_count() can show whether a viewer still holds on to the source.
std::shared_ptr<SourceConnection> connectionOf(const std::shared_ptr<SourceDouble>& source) {
    return std::shared_ptr<SourceConnection>(source, source->sourceConnection());
}

class ConnectionTest : public ::testing::Test {
protected:
    // Drops the lines captured from earlier tests, since the tests here count matching ERROR
    // lines.
    void SetUp() override { sys::test::clearLines(); }

    // Declared before the doubles, which keep a reference to it, so that it is constructed first
    // and destroyed last.
    Log log;
    std::shared_ptr<SourceDouble> source = std::make_shared<SourceDouble>("S", log);
    ViewerDouble a{"A", log};
    ViewerDouble b{"B", log};
};

TEST_F(ConnectionTest, ASourceTakesOneViewerAndAsksItForItsCapabilitiesOnce) {
    IViewer& first = a;
    IViewer& second = b;
    first.connect(connectionOf(source));
    EXPECT_EQ(log, Log{"A RequestViewerCapabilities"});
    // Taken after the first join, so it includes what viewer A holds. The refused join must bring
    // the count back to exactly this value.
    const long owners = source.use_count();
    EXPECT_EQ(codeOf([&] { second.connect(connectionOf(source)); }), 0x40000001u);
    EXPECT_FALSE(ConnectionTestAccess::isJoined(b)) << "the refused viewer's half let go again";
    EXPECT_EQ(b.connection(), nullptr);
    EXPECT_EQ(source.use_count(), owners) << "the refused viewer holds no reference";
    log.clear();
    source->sendNotifyState(State{State::StateError, 31});
    EXPECT_EQ(log, Log{"A NotifyState, state: StateError err:1f"}) << "the first join stands";

    log.clear();
    source->disconnect(&b);
    EXPECT_EQ(sys::test::linesWith("ERROR", "not the joined viewer").size(), 1u);
    EXPECT_TRUE(ConnectionTestAccess::isJoined(*source))
        << "a separation from another viewer is refused";
    first.disconnect();
    // Parting tells the viewer that it has no canvas any more: the sixteen zeros are the text of a
    // null canvas pointer.
    EXPECT_EQ(log, Log{"A NotifyCanvas, canvas: 0000000000000000"});
    second.connect(connectionOf(source));
    EXPECT_TRUE(ConnectionTestAccess::isJoined(b));
    second.disconnect();
}

TEST_F(ConnectionTest, ViewerEventsBecomeTheSourcesRequests) {
    IViewer& viewer = a;
    viewer.connect(connectionOf(source));
    auto capabilities = std::make_shared<ViewerCapabilities>(
        sys::DisplayMode{}, sys::DisplayModes{}, sys::DisplayModes{}, sys::MonitorSpec{},
        "Output 1", ViewerRecord{}, 0);
    struct Case {
        ViewerEvent event;
        Log expected;
    };
    // The last row has kind 5, which matches none of the requests above it, and must reach the
    // source as no call at all.
    const Case cases[] = {
        {ViewerEvent::requestMode(capabilities), {"S mode Output 1"}},
        {ViewerEvent::requestCanvas(), {"S canvas"}},
        {ViewerEvent::notifyViewerCapabilities(capabilities), {"S capabilities Output 1"}},
        {ViewerEvent::requestState(), {"S state"}},
        {ViewerEvent::requestRotation(Rotation::Rotate180), {"S rotation 180"}},
        {ViewerEvent{5, nullptr, Rotation::Rotate0}, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        a.send(c.event);
        EXPECT_EQ(log, c.expected) << viewerEventText(c.event);
    }
    viewer.disconnect();
}

TEST_F(ConnectionTest, AViewerHalfJoinsOneSourceAndLeavesOnlyThatOne) {
    Log other;
    SourceDouble second("T", other);
    // Joins through the raw half, so no ownership is taken and both sources have to outlive their
    // use here.
    ViewerConnection& half = a;
    half.connect(source.get());
    EXPECT_EQ(codeOf([&] { half.connect(&second); }), 0x40000002u);
    half.disconnect(&second);
    EXPECT_EQ(sys::test::linesWith("ERROR", "not the joined source").size(), 1u);
    source->sendNotifyRotation(Rotation::Rotate90, 0);
    EXPECT_EQ(log, Log{"A NotifyRotation, rotation: 90"}) << "the first join still delivers";
    // The refused source must not be left with the viewer registered as its handler, or its events
    // would arrive as well.
    EXPECT_EQ(second.handlerCount(), 0u);
    half.disconnect(source.get());
    EXPECT_EQ(source->handlerCount(), 0u);
    EXPECT_FALSE(ConnectionTestAccess::isJoined(a));
}

TEST_F(ConnectionTest, APairingJoinsSavesAndGivesBackTheViewerBeforeTheSource) {
    Log released;
    // The deleters write to released, which turns the order of destruction into a log that can be
    // compared.
    auto held = std::shared_ptr<SourceDouble>(new SourceDouble("S2", log), [&](SourceDouble* s) {
        released.push_back("source");
        delete s;
    });
    auto viewer = std::shared_ptr<ViewerDouble>(new ViewerDouble("V2", log), [&](ViewerDouble* v) {
        released.push_back("viewer");
        delete v;
    });
    // Plain pointers reach the doubles without owning them. After the two resets below the pairing
    // is the sole owner, so they are valid only until it is destroyed.
    ViewerDouble* viewerPart = viewer.get();
    SourceDouble* sourcePart = held.get();
    auto pairing = std::make_unique<SourceViewerConnection>(held, viewer, "Output 1");
    // The space in "Output 1" becomes an underscore in the full name.
    EXPECT_EQ(pairing->getFullName(), "SourceViewerConnection_Output_1");
    held.reset();
    viewer.reset();
    log.clear();
    viewerPart->send(ViewerEvent::requestState());
    sourcePart->sendNotifyMode({800, 600, 32, 60}, {0, 0});
    EXPECT_EQ(log, (Log{"S2 state", "V2 NotifyMode, mode: 800x600x32@60 0,0"}));

    PairStore store;
    pairing->saveTo(&store);
    EXPECT_EQ(store.saved, Log{"DesktopConfiguration+NazoViewer"});

    pairing.reset();
    EXPECT_EQ(released, (Log{"viewer", "source"}));
}

TEST_F(ConnectionTest, ASourceIsJoinedToAtMostOnePairing) {
    auto first = std::make_shared<ViewerDouble>("V1", log);
    auto second = std::make_shared<ViewerDouble>("V2", log);
    SourceViewerConnection pairing(source, first, "Output 1");
    const long owners = source.use_count();
    // A constructor that throws leaves no object whose destructor could undo the join, so the
    // constructor itself must give back the source reference and the second viewer's half.
    EXPECT_EQ(codeOf([&] { SourceViewerConnection again(source, second, "Output 2"); }),
              0x40000001u);
    EXPECT_EQ(source.use_count(), owners);
    EXPECT_FALSE(ConnectionTestAccess::isJoined(*second));
    log.clear();
    source->sendNotifyCanvas(nullptr);
    EXPECT_EQ(log, Log{"V1 NotifyCanvas, canvas: 0000000000000000"});

    // Created after the refusal above, so it counts only the two null cases: each is reported by
    // one assertion and also thrown with its own code.
    sys::assertion::AssertRecorder recorder;
    EXPECT_EQ(codeOf([&] { SourceViewerConnection none(nullptr, second, "Output 3"); }),
              0x40000003u);
    EXPECT_EQ(codeOf([&] { SourceViewerConnection none(source, nullptr, "Output 3"); }),
              0x40000004u);
    EXPECT_EQ(recorder.count(), 2u);
}

} // namespace
} // namespace test
} // namespace vx::dez
