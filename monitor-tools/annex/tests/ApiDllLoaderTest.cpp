/*
 * Walks the loader through its states: pending, loaded, unload pending and dummy. The library
 * calls are free functions that lead either to the real library or to dummies, and the tests check
 * which side answers in each state, what the listener hears and what is logged. State changes
 * happen in a poll, except that an unload request marks the state at once and leaves the release
 * to the next poll. A hand-moved clock decides when a retry is due.
 */
#include "monitor-tools/annex/ApiDllLoader.h"
#include "monitor-tools/annex/AnnexCalls.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/testing/StandIn.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>

namespace vx::annex {
namespace {

// Constructing one is enough to register it; no test hands it to the loader. Each event stores the
// load state at the moment of the call, which shows whether the listener ran before or after a
// transition.
class RecordingListener final : public LoadNotifiable {
public:
    void onApiLoaded() override { events.push_back("loaded " + stateText()); }
    void onApiUnload() override {
        // Still bound to the real library: the stand-in logs the call.
        vxUnSubscribePids(nullptr, -1, 0);
        events.push_back("unload " + stateText());
    }
    std::vector<std::string> events;

private:
    static std::string stateText() {
        std::ostringstream text;
        text << getApiDllLoadState();
        return text.str();
    }
};

// The loader is not made here, because tests choose its path and trust, and one test needs there
// to be none.
class ApiDllLoaderTest : public ::testing::Test {
protected:
    ApiDllLoaderTest() { setDiagnostics(&out); }
    ~ApiDllLoaderTest() override {
        loader.reset();
        setDiagnostics(nullptr);
    }

    void makeLoader(const std::string& path, const ILibraryTrust& trust) {
        // The loader keeps a pointer to the trust object and a clock function that points to the
        // fixture's clock, so both must live as long as it does.
        loader.emplace(LoaderSettings{path, &trust, clock.function()});
    }
    std::string takeOutput() { return std::exchange(out, std::ostringstream()).str(); }

    std::ostringstream out;
    test::ManualClock clock;
    test::StandIn standIn;
    test::TrustedFiles trusted{{test::standInPath()}};
    // With an empty set, check refuses whatever path it is asked about.
    test::TrustedFiles nothingTrusted{{}};
    std::optional<ApiDllLoader> loader;
};

TEST_F(ApiDllLoaderTest, WithoutALibraryTheDummyAnswersAndTheLibraryIsRetriedEveryTenSeconds) {
    makeLoader("", trusted);
    pollApiDll();
    EXPECT_EQ(getApiDllLoadState(), DummyApiLoaded);
    EXPECT_EQ(takeOutput(), "ApiDllLoadState: ApiLoadPending -> DummyApiLoaded\n");

    // Dummies that return a pointer answer null; those that return a result answer NoApiDll.
    EXPECT_EQ(vxGetNazoDisplay(0), nullptr);
    EXPECT_EQ(vxGetNazoDisplayCount(), NoApiDll);
    EXPECT_EQ(vxSubscribePids(nullptr, 0, 0), NoApiDll);
    EXPECT_EQ(vxSetPanelProperty(nullptr, 0, 1), NoApiDll);
    // Measured on the real clock: the dummy pump has to wait out its 50 ms, or a loop that relies
    // on the pump for its pause would spin while the library is away.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vxPumpMessages(50, 0), NoApiDll);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(takeOutput(), "");

    // One millisecond before the interval ends, a poll must do nothing, not even log.
    clock.now = ApiDllLoader::RetryIntervalMs - 1;
    pollApiDll();
    EXPECT_EQ(takeOutput(), "");
    clock.now = ApiDllLoader::RetryIntervalMs;
    pollApiDll();
    // A retry goes back through the pending state, so one poll that fails again logs two
    // transitions.
    EXPECT_EQ(takeOutput(), "ApiDllLoadState: DummyApiLoaded -> ApiLoadPending\n"
                            "ApiDllLoadState: ApiLoadPending -> DummyApiLoaded\n");
}

TEST_F(ApiDllLoaderTest, ATrustedLibraryIsBoundAndTheListenerHearsOfIt) {
    makeLoader(test::standInPath(), trusted);
    RecordingListener listener;
    pollApiDll();
    EXPECT_EQ(getApiDllLoadState(), ApiLoaded);
    EXPECT_EQ(listener.events, std::vector<std::string>{"loaded ApiLoaded"});
    standIn.addDisplay(0x0100FF03, "TQ415");
    const std::uint32_t pid = 0x0100FF03;
    EXPECT_EQ(vxSubscribePids(&pid, 1, 0), 0);
    EXPECT_EQ(vxGetNazoDisplayCount(), 1);
    // Polling while the library is loaded must not announce it a second time.
    pollApiDll();
    EXPECT_EQ(listener.events.size(), 1u);
}

TEST_F(ApiDllLoaderTest, ALibraryThatFailsItsSignatureCheckIsNeverLoaded) {
    makeLoader(test::standInPath(), nothingTrusted);
    pollApiDll();
    EXPECT_EQ(getApiDllLoadState(), DummyApiLoaded);
    // The code is the TrustNoSignature that TrustedFiles answers for a path it does not hold.
    EXPECT_NE(takeOutput().find("signature check failed (0x800B0100)"), std::string::npos);
    // The log can be read because the fixture has its own handle; its being empty shows that no
    // call reached the library through the loader.
    EXPECT_TRUE(standIn.calls().empty());
}

TEST_F(ApiDllLoaderTest,
       AnUnloadRequestLetsTheLibraryGoAfterTheListenerAndKeepsTheDummyTenSeconds) {
    makeLoader(test::standInPath(), trusted);
    RecordingListener listener;
    pollApiDll();
    // A start other than 0 shows that the ten seconds run from the unload: a poll at 14999 keeps
    // the dummy and one at 15000 loads the library.
    clock.now = 5000;
    RequestUnloadApiDll();
    EXPECT_EQ(getApiDllLoadState(), UnLoadPending);
    pollApiDll();
    EXPECT_EQ(getApiDllLoadState(), DummyApiLoaded);
    // The listener ran while the state was still UnLoadPending, before the dummies took over, so
    // its own cleanup calls could reach the library.
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"loaded ApiLoaded", "unload UnLoadPending"}));
    EXPECT_EQ(standIn.calls("vxUnSubscribePids"),
              std::vector<std::string>{"vxUnSubscribePids null -1 0"});
    EXPECT_EQ(vxGetNazoDisplayCount(), NoApiDll);

    clock.now = 5000 + ApiDllLoader::RetryIntervalMs - 1;
    pollApiDll();
    EXPECT_EQ(getApiDllLoadState(), DummyApiLoaded);
    clock.now = 5000 + ApiDllLoader::RetryIntervalMs;
    pollApiDll();
    EXPECT_EQ(getApiDllLoadState(), ApiLoaded);
    EXPECT_EQ(listener.events.back(), "loaded ApiLoaded");
}

TEST_F(ApiDllLoaderTest, AnUnloadRequestWhileTheDummyAnswersIsRefused) {
    makeLoader("", trusted);
    pollApiDll();
    // Clears the transition to the dummy, leaving the refusal as the only output to compare.
    takeOutput();
    RequestUnloadApiDll();
    EXPECT_EQ(getApiDllLoadState(), DummyApiLoaded);
    EXPECT_EQ(takeOutput(), "Bad state transition requested in RequestUnloadApiDll(), current "
                            "state is:DummyApiLoaded\n");
}

TEST_F(ApiDllLoaderTest, ALibraryWithoutOneOfItsEntriesIsTreatedAsMissing) {
    // Has to happen before the poll, which is when the loader looks up the entries. Where entries
    // cannot be hidden the test is skipped.
    if (!os::testing::hideLibraryEntry("vxGetRotation"))
        GTEST_SKIP() << os::testing::unsupportedReason();
    makeLoader(test::standInPath(), trusted);
    pollApiDll();
    // Cleared before the expectations, so that the hidden entry does not affect later lookups.
    os::testing::clearLibraryFaults();
    EXPECT_EQ(getApiDllLoadState(), DummyApiLoaded);
    EXPECT_NE(takeOutput().find("has no entry vxGetRotation"), std::string::npos);
}

TEST_F(ApiDllLoaderTest, ADummyCalledOutsideTheDummyStateFailsItsCheckAndStillAnswers) {
    // No loader exists, so the state is not DummyApiLoaded, yet the call already leads to a dummy.
    // The failed check is only logged and the caller still gets NoApiDll.
    EXPECT_EQ(vxRequestPanelProperties(nullptr), NoApiDll);
    EXPECT_NE(takeOutput().find("Check failed: getApiDllLoadState() == DummyApiLoaded"),
              std::string::npos);
}

TEST_F(ApiDllLoaderTest, ASecondListenerFailsItsCheckAndReplacesTheFirst) {
    makeLoader(test::standInPath(), trusted);
    RecordingListener first;
    {
        // Registration happens in the constructor, so the failed check is logged before any poll.
        // The later listener wins: the poll reaches second and leaves first without events.
        RecordingListener second;
        EXPECT_NE(takeOutput().find("Check failed"), std::string::npos);
        pollApiDll();
        EXPECT_TRUE(first.events.empty());
        EXPECT_EQ(second.events.size(), 1u);
    }
}

TEST(ApiDllLoadStateText, NamesTheStatesAndNumbersOthers) {
    const std::pair<ApiDllLoadState, const char*> cases[] = {
        {ApiLoadPending, "ApiLoadPending"},
        {ApiLoaded, "ApiLoaded"},
        {UnLoadPending, "UnLoadPending"},
        {DummyApiLoaded, "DummyApiLoaded"},
        {static_cast<ApiDllLoadState>(7), "7"}};
    for (const auto& [state, name] : cases) {
        std::ostringstream text;
        text << state;
        EXPECT_EQ(text.str(), name);
    }
}

// -8 is the value of NoApiDll. Other failures such as -7 must stay visible, and positive results
// such as 3 pass through unchanged.
TEST(NoDllAsOk, OnlyTheMissingLibraryResultBecomesSuccess) {
    EXPECT_EQ(noDllAsOk(-8), 0);
    EXPECT_EQ(noDllAsOk(-7), -7);
    EXPECT_EQ(noDllAsOk(3), 3);
}

} // namespace
} // namespace vx::annex
