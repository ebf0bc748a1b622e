/*
 * Drives a connection manager between doubles of the source provider, the viewer provider and the
 * store, and checks the events it publishes. A test sets up the doubles it needs, calls make and
 * usually start, then waits for an expected last text, since pairing happens on another thread.
 * Closing the store holds that thread inside a load or save, so a backlog or a race can be
 * arranged without sleeping. The fixture's end checks that whatever was handed out came back.
 */
#include "core/dez/manager/ConnectionManager.h"
#include "core/dez/manager/tests/PairingWorld.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vx::dez::test {
namespace {

using Texts = std::vector<std::string>;
// EventRecord writes the message id in decimal, so this reads "failed 1073741827" and the next one
// ends in 8.
const std::string NoSourceFailure = "failed " + std::to_string(0x40000003);
const std::string NoViewerFailure = "failed " + std::to_string(0x40000004);

class ConnectionManagerWorld : public ::testing::Test {
protected:
    // Log lines left by an earlier test would spoil the ERROR checks.
    void SetUp() override { sys::test::clearLines(); }
    // Not part of SetUp, so that a test can fill the doubles first. The handler is added before
    // start, so the record misses no pairing.
    void make(std::uint32_t waitLimit = connectionManager::DefaultWaitLimit) {
        manager = connectionManager::create(&sources, &viewers, &store, waitLimit);
        manager->events().addHandler(&events);
    }
    // May run twice: a test calls it early when the manager must go before the test's own locals,
    // and TearDown then finds nothing to do.
    void destroy() {
        if (manager) {
            manager->events().removeHandler(&events);
            manager.reset();
        }
    }
    void TearDown() override {
        // The counts are final only once the manager is gone, as it still holds pairings until
        // then.
        destroy();
        EXPECT_EQ(sources.live(), 0);
        EXPECT_EQ(viewers.live(), 0);
    }
    // Compares the newest text only. A text that another event may follow at once can be missed,
    // so wait for the last one of a sequence.
    bool lastIs(const std::string& text) {
        return events.waitFor([&](const Texts& t) { return !t.empty() && t.back() == text; });
    }

    SourcesDouble sources;
    ViewersDouble viewers;
    PairsDouble store;
    EventRecord events;
    // Declared last and so destroyed first: it borrows the doubles above.
    std::unique_ptr<connectionManager::ConnectionManager> manager;
};

TEST_F(ConnectionManagerWorld, PairsTheAvailableViewersAndFollowsTheProvider) {
    viewers.setAvailable("A", true, false);
    viewers.setAvailable("B", true, false);
    make();
    // Queued before the start: found paired already, so nothing more is published for it.
    viewers.setAvailable("B", true, true);
    manager->start();
    ASSERT_TRUE(lastIs("A,B"));
    viewers.setAvailable("C", true, true);
    ASSERT_TRUE(lastIs("A,B,C"));
    viewers.setAvailable("B", false, true);
    ASSERT_TRUE(lastIs("A,C"));
    // Start pairs A and B one by one and publishes after each, hence "A" before "A,B". A second
    // "A,B" here would mean that the queued event for B had published again.
    EXPECT_EQ(events.texts(), (Texts{"A", "A,B", "A,B,C", "A,C"}));
    EXPECT_EQ(sources.live(), 2);

    manager->stop();
    // A second stop must be harmless; the empty text below comes from dropping the pairings.
    manager->stop();
    ASSERT_TRUE(lastIs(""));
}

TEST_F(ConnectionManagerWorld, AFailedConnectIsAnsweredAndGivesBackWhatItTook) {
    store.withoutSource("noSource");
    viewers.refuse("noViewer");
    store.throwing("broken");
    make();
    manager->start();
    for (const char* name : {"noSource", "noViewer", "broken", "fine"})
        viewers.setAvailable(name, true, true);
    ASSERT_TRUE(lastIs("fine"));
    const Texts texts = events.texts();
    // One answer per announced viewer, in the order announced: three failures, then the pairing
    // that shows the thread survived them.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], NoSourceFailure);
    EXPECT_EQ(texts[1], NoViewerFailure);
    // Not one of the core's message failures: still answered, and the thread goes on.
    EXPECT_EQ(texts[2], "failed");
    EXPECT_EQ(sources.live(), 1);
    EXPECT_EQ(viewers.live(), 1);
    // "noViewer" was refused and "broken" failed while loading, so neither counts as made.
    EXPECT_EQ(viewers.made(), (Texts{"fine"})) << "no viewer is taken for a pair without source";
}

// The adapter left just after its viewer was announced: by the time the manager pairs it, the
// provider neither lists the viewer nor hands it out. A display made first would be told to the
// host and withdrawn again at once. An unplug's race, not a fault: no ERROR line.
TEST_F(ConnectionManagerWorld, AViewerGoneBeforeItsPairingMakesNoSource) {
    make();
    manager->start();
    // The connect for "gone" cannot get past its load until open, so the withdrawal and the
    // refusal are both in place when the viewer is asked for.
    store.close();
    viewers.setAvailable("gone", true, true);
    // Not announced: the manager can learn of it only by asking for the list.
    viewers.setAvailable("gone", false, false);
    viewers.refuse("gone");
    store.open();
    viewers.setAvailable("fine", true, true);
    ASSERT_TRUE(lastIs("fine"));
    EXPECT_EQ(events.texts(), (Texts{NoViewerFailure, "fine"}));
    EXPECT_EQ(sources.made(), (Texts{"fine"}));
    EXPECT_TRUE(sys::test::linesWith("ERROR", "gone").empty());
}

// A viewer the provider still lists but does not hand out is a fault of the provider's side.
TEST_F(ConnectionManagerWorld, AListedViewerThatIsNotHandedOutIsAnError) {
    viewers.refuse("held");
    make();
    manager->start();
    viewers.setAvailable("held", true, true);
    ASSERT_TRUE(lastIs(NoViewerFailure));
    EXPECT_TRUE(sources.made().empty());
    EXPECT_EQ(sys::test::linesWith("ERROR", "no viewer for held").size(), 1u);
}

TEST_F(ConnectionManagerWorld, AViewerWhoseSourceIsNotMadeIsGivenBack) {
    sources.refuse("noDisplay");
    make();
    manager->start();
    viewers.setAvailable("noDisplay", true, true);
    // The viewer is taken before the source is tried, so this failure has something to give back.
    ASSERT_TRUE(lastIs(NoSourceFailure));
    EXPECT_EQ(viewers.live(), 0);
    EXPECT_EQ(sys::test::linesWith("ERROR", "no source for noDisplay").size(), 1u);
}

TEST_F(ConnectionManagerWorld, NoNotAvailableIsDroppedWhileTheThreadIsBusy) {
    make();
    manager->start();
    store.close();
    // Far more events than a bounded queue of 100 holds, queued while the first connect waits.
    for (int i = 0; i < 150; ++i)
        viewers.setAvailable("V" + std::to_string(i), true, true);
    for (int i = 0; i < 150; ++i)
        viewers.setAvailable("V" + std::to_string(i), false, true);
    store.open();
    // Queued behind 300 events. Its text is "last" alone only if each of the 150 viewers was
    // dropped again; one lost event would leave its name in front.
    viewers.setAvailable("last", true, true);
    ASSERT_TRUE(lastIs("last"));
    EXPECT_EQ(sources.live(), 1);
}

TEST_F(ConnectionManagerWorld, SavesResetsAndChangesItsStore) {
    viewers.setAvailable("A", true, false);
    viewers.setAvailable("B", true, false);
    make();
    manager->start();
    ASSERT_TRUE(lastIs("A,B"));

    manager->saveConnections();
    PairsDouble second("second");
    manager->setStore(&second);
    // One save per pairing, both under the old store's label: the save was posted before setStore,
    // which returns only after its own command has run.
    EXPECT_EQ(store.saved(), (Texts{"store:DesktopConfiguration+NazoViewer",
                                    "store:DesktopConfiguration+NazoViewer"}));
    // Changing the store keeps the pairings and publishes nothing.
    EXPECT_EQ(events.texts().size(), 2u);
    viewers.setAvailable("C", true, true);
    ASSERT_TRUE(lastIs("A,B,C"));
    EXPECT_EQ(second.loaded(), (Texts{"second:C"}));

    PairsDouble third("third");
    manager->reset(&third);
    const Texts texts = events.texts();
    // The first three texts, "A", "A,B" and "A,B,C", precede the reset. It drops everything at
    // once, then pairs each viewer again from the third store.
    EXPECT_EQ(Texts(texts.begin() + 3, texts.end()), (Texts{"", "A", "A,B", "A,B,C"}));
    EXPECT_EQ(third.loaded(), (Texts{"third:A", "third:B", "third:C"}));

    manager->stop();
    PairsDouble unused("unused");
    // After stop both calls must still return, and neither may load from the store.
    manager->setStore(&unused);
    manager->reset(&unused);
    // The stores are locals of this test and would be destroyed before TearDown ends the manager.
    destroy();
    EXPECT_TRUE(unused.loaded().empty());
}

TEST_F(ConnectionManagerWorld, AStoreChangeThatIsNotRunInTimeIsAbandoned) {
    viewers.setAvailable("A", true, false);
    make(300'000);
    manager->start();
    ASSERT_TRUE(lastIs("A"));
    store.close();
    // Returns although the store is closed; the save then blocks the engine thread, so the
    // setStore below runs into its short limit.
    manager->saveConnections();
    PairsDouble late("late");
    EXPECT_THROW(manager->setStore(&late), sys::InternalError);
    store.open();
    viewers.setAvailable("B", true, true);
    ASSERT_TRUE(lastIs("A,B"));
    EXPECT_TRUE(late.loaded().empty());
    // B still comes from the old store, so the abandoned command left it in place.
    EXPECT_EQ(store.loaded(), (Texts{"store:A", "store:B"}));
}

TEST_F(ConnectionManagerWorld, OneNeverStartedEndsCleanly) {
    viewers.setAvailable("A", true, false);
    make();
    // Posted but never run; the manager must still end without waiting for it.
    manager->saveConnections();
    destroy();
    EXPECT_TRUE(store.loaded().empty());
}

} // namespace
} // namespace vx::dez::test
