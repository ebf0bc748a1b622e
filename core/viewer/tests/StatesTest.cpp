/*
 * Checks the viewer's acquire and release state machine from outside. Events go into the proxy,
 * which calls back into a recording viewer, and the tests compare the proxy's state name with the
 * calls recorded so far. Taking the calls also clears them, so a later check starts from an empty
 * list.
 */
#include "core/viewer/states/NazoViewerStateLoggingProxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::viewer::nazo {
namespace {

using Calls = std::vector<std::string>;

// Stands in for the viewer and notes callbacks as short words in order of arrival.
// isPersistentDisplay is answered from a field and leaves no entry.
struct RecordingViewer : INazoViewerStateContext {
    // States are swapped inside the proxy, so one that reaches the viewer fails the test.
    void setState(std::unique_ptr<INazoViewerState>) override { ADD_FAILURE(); }
    void onMonitorConnected() override { calls.push_back("connected"); }
    void onMonitorDisconnected() override { calls.push_back("disconnected"); }
    void onNazoDisconnected() override { calls.push_back("nazo gone"); }
    void refreshBlanking() override { calls.push_back("blanking"); }
    bool isPersistentDisplay() override { return persistent; }
    Calls take() { return std::exchange(calls, {}); }

    Calls calls;
    bool persistent = false;
};

class NazoViewerStatesTest : public ::testing::Test {
protected:
    RecordingViewer viewer;
    // Declared after viewer because it is built on a reference to it; members are destroyed in
    // reverse order, so the viewer outlives the state.
    NazoViewerStateLoggingProxy state{viewer, "USB_1a2b-1^0"};
};

TEST_F(NazoViewerStatesTest, OnlyTheDisconnectedStateLetsTheViewerBeAcquired) {
    EXPECT_EQ(state.name(), "DisconnectedState");
    EXPECT_FALSE(state.isAcquireBlocked());
    state.acquire();
    EXPECT_EQ(state.name(), "AcquiredState");
    EXPECT_TRUE(state.isAcquireBlocked());
    // A second acquisition is logged and refused; the viewer stays acquired.
    state.acquire();
    EXPECT_EQ(state.name(), "AcquiredState");
    state.released();
    EXPECT_EQ(state.name(), "DisconnectedState");
    // A release that crossed with other events changes nothing.
    state.released();
    EXPECT_EQ(state.name(), "DisconnectedState");
    EXPECT_EQ(viewer.take(), Calls{});
}

TEST_F(NazoViewerStatesTest, AMonitorChangeOfAnAcquiredViewerIsALossFollowedByAReturn) {
    state.acquire();
    state.monitorChanged();
    // The loss is reported at once, while the return is held back until released().
    EXPECT_EQ(viewer.take(), Calls{"disconnected"});
    EXPECT_EQ(state.name(), "ChangingMonitorState");
    state.released();
    EXPECT_EQ(viewer.take(), Calls{"connected"});
    EXPECT_EQ(state.name(), "DisconnectedState");
}

TEST_F(NazoViewerStatesTest, AMonitorReturningBeforeTheReleaseIsTakenInAtTheRelease) {
    state.acquire();
    state.monitorDisconnected();
    EXPECT_EQ(state.name(), "ReleasingState");
    state.monitorConnected();
    EXPECT_EQ(state.name(), "ChangingMonitorState");
    state.acquire();
    EXPECT_EQ(state.name(), "ChangingMonitorState");
    state.released();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(viewer.take(), (Calls{"disconnected", "connected"}));
    EXPECT_EQ(state.name(), "DisconnectedState");
}

TEST_F(NazoViewerStatesTest, APersistentDisplayStaysAcquiredWhileItsDeviceIsGone) {
    // With this left false, the same acquire() and nazoDisconnected() lead to ReleasingState, as
    // the next test shows.
    viewer.persistent = true;
    state.acquire();
    state.nazoDisconnected();
    EXPECT_EQ(state.name(), "PersistentDisplayDisconnectedState");
    state.monitorDisconnected();
    state.monitorChanged();
    EXPECT_EQ(state.name(), "PersistentDisplayDisconnectedState");
    state.monitorConnected();
    EXPECT_EQ(state.name(), "AcquiredState");
    EXPECT_EQ(viewer.take(), (Calls{"nazo gone", "blanking"}));
}

TEST_F(NazoViewerStatesTest, ANotPersistentDeviceLossWaitsForTheRelease) {
    state.acquire();
    state.nazoDisconnected();
    EXPECT_EQ(state.name(), "ReleasingState");
    state.released();
    EXPECT_EQ(state.name(), "DisconnectedState");
    // Not acquired, the viewer follows the monitor.
    state.monitorConnected();
    state.monitorChanged();
    state.monitorDisconnected();
    // The release adds no entry, and a change without acquisition yields one "connected" with no
    // "disconnected" before it.
    EXPECT_EQ(viewer.take(), (Calls{"nazo gone", "connected", "connected", "disconnected"}));
}

} // namespace
} // namespace vx::viewer::nazo
