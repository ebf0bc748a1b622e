#include "monitor-tools/annex/Annex.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/testing/StandIn.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace vx::annex {
namespace {

constexpr std::uint32_t Pid = 0x0100FF03;

// Writes each callback as a line that starts with the display's name, so one log shows the order
// of events across several objects. The log is held by reference and must outlive the object,
// whose destructor still writes to it.
class RecordingNazo final : public Nazo {
public:
    RecordingNazo(NazoDisplay display, std::vector<std::string>& log) : Nazo(display), log_(log) {}
    ~RecordingNazo() override { log_.push_back(name() + " deleted"); }
    void tick() override { log_.push_back(name() + " tick"); }
    void onPanelSettings(const PanelSettings& settings) override {
        log_.push_back(name() + " panel " + std::to_string(settings.eventSource));
    }
    void onDisplayChanged(std::uint32_t kind, std::uint32_t extra) override {
        log_.push_back(name() + " changed " + std::to_string(kind) + " " + std::to_string(extra));
    }

private:
    std::vector<std::string>& log_;
};

class RecordingAnnex final : public Annex {
public:
    // Without a factory the client has no product to subscribe to, which is the case the test with
    // connect(false) needs.
    RecordingAnnex(std::vector<std::string>& log, bool withFactory) {
        if (withFactory)
            factories_[Pid] = [&log](NazoDisplay display) {
                return std::make_unique<RecordingNazo>(display, log);
            };
    }
};

class AnnexTest : public ::testing::Test {
protected:
    AnnexTest() {
        // Set before the loader exists, so that its first messages are captured as well.
        setDiagnostics(&out);
        loader.emplace(LoaderSettings{test::standInPath(), &trusted, clock.function()});
    }
    ~AnnexTest() override {
        // The client goes first, while the loader it calls through and the log its objects write
        // to still exist. The diagnostics pointer is cleared last, because both may write to the
        // stream while they are torn down.
        annex.reset();
        loader.reset();
        setDiagnostics(nullptr);
    }

    // The first pass already polls the loader and connects, so results set with setResult for the
    // connection steps must be in place before this call.
    void connect(bool withFactory = true) {
        annex.emplace(log, withFactory);
        annex->pump(0);
    }
    // The stream object stays at its address and only its content is replaced, so the pointer
    // given to setDiagnostics remains valid.
    std::string takeOutput() { return std::exchange(out, std::ostringstream()).str(); }
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    std::ostringstream out;
    test::ManualClock clock;
    test::StandIn standIn;
    test::TrustedFiles trusted{{test::standInPath()}};
    std::optional<ApiDllLoader> loader;
    std::vector<std::string> log;
    std::optional<RecordingAnnex> annex;
};

TEST_F(AnnexTest, ConnectsWhenTheLibraryLoadsAndMakesAnObjectForEachAddedDisplay) {
    const NazoDisplay display = standIn.addDisplay(Pid, "TQ415");
    connect();
    EXPECT_NE(takeOutput().find("Connecting to AnnexApi\n"), std::string::npos);
    // One product was subscribed: the number itself, a count of 1 and a last argument of 0.
    EXPECT_EQ(standIn.calls("vxSubscribePids"),
              std::vector<std::string>{"vxSubscribePids 16842499 1 0"});
    EXPECT_EQ(standIn.calls("vxRegisterNazoDisplayNotification").size(), 1u);
    EXPECT_EQ(standIn.calls("vxRegisterPanelSettingsHandler").size(), 1u);

    standIn.postNotification(NC_NAZODISPLAY_ADDED, display);
    annex->pump(0);
    EXPECT_EQ(takeOutput(), "TQ415: Connected\n");
    // The tick shows that an object made while messages are delivered is ticked in the same pass.
    EXPECT_EQ(takeLog(), std::vector<std::string>{"TQ415 tick"});
    // A second announcement of a known display changes nothing.
    standIn.postNotification(NC_NAZODISPLAY_ADDED, display);
    annex->pump(0);
    EXPECT_EQ(annex->nazos().size(), 1u);
}

TEST_F(AnnexTest, FollowsTheDisplayStatesOfTheNotifications) {
    const NazoDisplay first = standIn.addDisplay(Pid, "first");
    const NazoDisplay second = standIn.addDisplay(Pid, "second");
    connect();
    // The state is read when the notification is handled, so an "added" message for a display that
    // is already disconnected makes no object.
    standIn.setExecutionState(first, NDS_DISCONNECTED);
    standIn.postNotification(NC_NAZODISPLAY_ADDED, first);
    // A change of a display that is not known yet creates its object.
    standIn.postNotification(NC_NAZODISPLAY_CHANGED, second, 7);
    annex->pump(0);
    ASSERT_EQ(annex->nazos().size(), 1u);
    EXPECT_EQ(annex->nazos()[0]->name(), "second");

    standIn.postNotification(NC_NAZODISPLAY_CHANGED, second, 9);
    standIn.postPanelSettings(second, PES_UpButton, PEST_Pressed, {});
    // The first display has no object, so its button event is dropped and leaves no line in the
    // log below.
    standIn.postPanelSettings(first, PES_UpButton, PEST_Pressed, {});
    annex->pump(0);
    // The log covers both passes. The change with extra 7 only created the object and was not
    // passed on to it, so the first line is a tick; in the second pass the change with extra 9 and
    // the button event come before the tick.
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"second tick", "second changed 3 9",
                                                   "second panel 2", "second tick"}));

    standIn.setExecutionState(second, NDS_DISCONNECTED);
    standIn.postNotification(NC_NAZODISPLAY_CHANGED, second);
    annex->pump(0);
    EXPECT_TRUE(annex->nazos().empty());
    // The object is deleted during delivery, so it neither hears of this last change nor gets a
    // tick in that pass.
    EXPECT_EQ(takeLog(), std::vector<std::string>{"second deleted"});
    EXPECT_NE(takeOutput().find("second: Disconnected\n"), std::string::npos);
}

TEST_F(AnnexTest, ADisplayWithoutAFactoryGetsNoObject) {
    const NazoDisplay display = standIn.addDisplay(123, "other");
    connect();
    // Drops the connection messages, so that the exact comparison below sees this notification's
    // output alone.
    takeOutput();
    standIn.postNotification(NC_NAZODISPLAY_ADDED, display);
    annex->pump(0);
    EXPECT_TRUE(annex->nazos().empty());
    EXPECT_EQ(takeOutput(), "Failed to find NazoId.pid 123\n");
}

TEST_F(AnnexTest, ShutdownDeletesTheObjectsAndKeepsTheRegistrations) {
    const NazoDisplay display = standIn.addDisplay(Pid, "TQ415");
    connect();
    standIn.postNotification(NC_NAZODISPLAY_ADDED, display);
    annex->pump(0);
    standIn.postNotification(NC_SHUTDOWN, nullptr);
    annex->pump(0);
    EXPECT_TRUE(annex->nazos().empty());
    EXPECT_NE(takeOutput().find("Manager is disconnecting\n"), std::string::npos);
    EXPECT_TRUE(standIn.calls("vxUnRegisterNazoDisplayNotification").empty());
}

TEST_F(AnnexTest, AnUnloadRequestDisconnectsInThatPassAndReconnectsTenSecondsLater) {
    const NazoDisplay display = standIn.addDisplay(Pid, "TQ415");
    connect();
    standIn.postNotification(NC_NAZODISPLAY_ADDED, display);
    annex->pump(0);
    takeLog();
    // The request arrives as a message from inside the library's own pump, yet the whole
    // disconnection is finished when the pass returns.
    standIn.postNotification(NC_UNLOADAPI, nullptr);
    annex->pump(0);
    EXPECT_TRUE(annex->nazos().empty());
    EXPECT_EQ(takeLog(), std::vector<std::string>{"TQ415 deleted"});
    const std::string output = takeOutput();
    EXPECT_NE(output.find("AnnexApi.dll is asking annexs to disconnect\n"), std::string::npos);
    EXPECT_NE(output.find("Disconnecting from AnnexApi\n"), std::string::npos);
    EXPECT_EQ(standIn.calls("vxUnRegisterPanelSettingsHandler").size(), 1u);
    EXPECT_EQ(standIn.calls("vxUnRegisterNazoDisplayNotification").size(), 1u);
    EXPECT_EQ(standIn.calls("vxUnSubscribePids").size(), 1u);

    // The clock has not moved since the unload, so this pass must stay with the dummy.
    annex->pump(0);
    EXPECT_EQ(getApiDllLoadState(), DummyApiLoaded);
    clock.now += ApiDllLoader::RetryIntervalMs;
    annex->pump(0);
    EXPECT_EQ(getApiDllLoadState(), ApiLoaded);
    // The count includes the subscription from before the unload: the fixture's own handle keeps
    // the library loaded, so its call log survives the loader's release.
    EXPECT_EQ(standIn.calls("vxSubscribePids").size(), 2u);
}

TEST_F(AnnexTest, WithoutFactoriesTheClientNeverSubscribesNorRegisters) {
    connect(false);
    annex->pump(0);
    EXPECT_TRUE(standIn.calls("vxSubscribePids").empty());
    EXPECT_TRUE(standIn.calls("vxRegisterNazoDisplayNotification").empty());
    EXPECT_TRUE(standIn.calls("vxRegisterPanelSettingsHandler").empty());
}

TEST_F(AnnexTest, AFailedRegistrationUndoesTheStepsBeforeIt) {
    // The subscription and the display notification succeed before this step fails, so exactly
    // those two have to be undone.
    standIn.setResult("vxRegisterPanelSettingsHandler", -3);
    connect();
    EXPECT_EQ(standIn.calls("vxUnRegisterNazoDisplayNotification").size(), 1u);
    EXPECT_EQ(standIn.calls("vxUnSubscribePids").size(), 1u);
}

TEST_F(AnnexTest, AFailedPumpSkipsTheTicksOfThatPassOnly) {
    const NazoDisplay display = standIn.addDisplay(Pid, "TQ415");
    connect();
    standIn.postNotification(NC_NAZODISPLAY_ADDED, display);
    annex->pump(0);
    takeLog();
    takeOutput();
    // Set only after the display's object exists, because the overridden entry no longer delivers
    // messages.
    standIn.setResult("vxPumpMessages", -5);
    annex->pump(0);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_EQ(takeOutput(), "Pump messages failed: -5\n");
}

} // namespace
} // namespace vx::annex
