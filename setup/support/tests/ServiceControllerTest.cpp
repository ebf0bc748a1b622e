/*
 * Drives ServiceController against a model service named "vxtest" whose state, accepted controls
 * and failures the tests choose. A test installs the model in some state, opens a controller on
 * it, calls start, stop or a wait, and then compares the result with the requests the model
 * recorded. Time is simulated: the controller's clock reads SteppedTicks, which moves on when the
 * controller sleeps, so timeouts of seconds pass at once and can be measured exactly.
 */
#include "setup/support/win32/service/ServiceController.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/time/StopWatchClock.h"
#include "os/Testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vx::sys::win32::service {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A counter in microseconds that moves only when the controller sleeps.
class SteppedTicks : public TickSource {
public:
    bool counterFrequency(std::int64_t& ticksPerSecond) const override {
        ticksPerSecond = 1000000;
        return true;
    }
    std::int64_t counter() const override { return now_; }
    std::uint32_t milliseconds() const override { return static_cast<std::uint32_t>(now_ / 1000); }
    // A sleep of 200 adds 200 * 1000 = 200000 ticks to now_, which elapsedMs gives back as 200.
    void sleep(std::int32_t milliseconds) const override {
        now_ += milliseconds * 1000;
        sleeps_.push_back(milliseconds);
    }
    std::int64_t elapsedMs() const { return now_ / 1000; }
    const std::vector<std::int32_t>& sleeps() const { return sleeps_; }

private:
    // The overridden methods are const, yet a sleep has to move the time and be recorded.
    mutable std::int64_t now_ = 0;
    mutable std::vector<std::int32_t> sleeps_;
};

class ServiceControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installing the service doubles as the probe for a platform without a service model. A
        // skip in SetUp keeps the test body from running.
        if (!os::testing::installModelService("vxtest", os::service::DemandStart, {}))
            GTEST_SKIP() << "no service model: " << os::testing::unsupportedReason();
    }

    void install(std::uint32_t startType, const os::testing::ModelServiceState& state) {
        ASSERT_TRUE(os::testing::installModelService("vxtest", startType, state));
    }
    // settleQueries delays the end of a state change: with 3 the tests see it complete after some
    // polling, with -1 it never does, and the controller runs into its timeout.
    static os::testing::ModelServiceState inState(std::uint32_t currentState,
                                                  int settleQueries = 0) {
        os::testing::ModelServiceState state;
        state.currentState = currentState;
        state.controlsAccepted = os::service::AcceptStop | os::service::AcceptPauseContinue;
        state.settleQueries = settleQueries;
        return state;
    }
    std::unique_ptr<ServiceController> open() {
        return std::make_unique<ServiceController>(
            openService("vxtest", os::service::ServiceAllAccess), "vxtest", clock_);
    }
    static std::vector<std::string> requests() {
        return os::testing::modelServiceRequests("vxtest");
    }

    os::testing::ScopedSystemRoot root_;
    SteppedTicks ticks_;
    // Keeps a reference to ticks_, so it has to be declared after it: members are built in the
    // order of declaration.
    StopWatchClock clock_{ticks_};
};

TEST_F(ServiceControllerTest, MapsEveryPlatformStateToOneBit) {
    const struct {
        std::uint32_t platform;
        ServiceState state;
    } cases[] = {
        {os::service::Stopped, Stopped},
        {os::service::StartPending, Pending},
        {os::service::StopPending, Pending},
        {os::service::Running, Running},
        {os::service::ContinuePending, Pending},
        {os::service::PausePending, Pending},
        {os::service::Paused, Paused},
        {0, Stopped},
        {8, Stopped},
    };
    const auto controller = open();
    for (const auto& c : cases) {
        // The state changes under a controller that is already open. Opening one on a pending
        // service would first wait for the state to settle.
        ASSERT_TRUE(os::testing::setModelServiceState("vxtest", inState(c.platform)));
        EXPECT_EQ(controller->state(), c.state) << c.platform;
    }
    // -9 has every bit set but the one worth 8, so the mask accepts any state except Pending.
    EXPECT_EQ(NotPendingMask, static_cast<std::uint32_t>(-9));
}

TEST_F(ServiceControllerTest, PollsEvery200MsForAtMost5000Ms) {
    install(os::service::DemandStart, inState(os::service::Stopped));
    const auto controller = open();
    // Opening the controller may query the status too, so the count starts from here.
    const std::uint32_t queriesBefore = os::testing::modelServiceStatusQueries("vxtest");
    EXPECT_FALSE(controller->waitForState(Running, PollIntervalMs, StateTimeoutMs));
    // 5000 / 200 gives 25 rounds, each with one query and one sleep.
    EXPECT_EQ(ticks_.elapsedMs(), 5000);
    EXPECT_EQ(os::testing::modelServiceStatusQueries("vxtest") - queriesBefore, 25u);
    EXPECT_THAT(ticks_.sleeps(), ::testing::Each(200));
    // The wanted states form a mask: the service is still Stopped, and one matching bit is enough.
    EXPECT_TRUE(controller->waitForState(Stopped | Running, PollIntervalMs, StateTimeoutMs));
}

TEST_F(ServiceControllerTest, StartsAStoppedServiceAndWaitsUntilItRuns) {
    install(os::service::DemandStart, inState(os::service::Stopped, 3));
    const auto controller = open();
    EXPECT_TRUE(controller->start());
    EXPECT_EQ(controller->state(), Running);
    EXPECT_THAT(requests(), ElementsAre("start"));
    // A service that already runs counts as started, and no second request is sent.
    EXPECT_TRUE(controller->start());
    EXPECT_THAT(requests(), ElementsAre("start"));
}

TEST_F(ServiceControllerTest, ResumesAPausedService) {
    install(os::service::DemandStart, inState(os::service::Paused, 2));
    const auto controller = open();
    EXPECT_TRUE(controller->start());
    // Control 3 is SERVICE_CONTROL_CONTINUE: a paused service is resumed, not started.
    EXPECT_THAT(requests(), ElementsAre("control 3"));
    EXPECT_EQ(controller->state(), Running);
}

TEST_F(ServiceControllerTest, ReportsAStartThatFailsOrNeverCompletes) {
    install(os::service::Disabled, inState(os::service::Stopped));
    EXPECT_FALSE(open()->start());
    install(os::service::DemandStart, inState(os::service::Stopped, -1));
    EXPECT_FALSE(open()->start());
    EXPECT_THAT(requests(), ElementsAre("start"));
}

TEST_F(ServiceControllerTest, DoesNotStartAServiceStuckPending) {
    install(os::service::DemandStart, inState(os::service::StartPending));
    ASSERT_TRUE(os::testing::setModelServiceState("vxtest", inState(os::service::StopPending)));
    const auto controller = open();
    EXPECT_FALSE(controller->start());
    EXPECT_THAT(requests(), IsEmpty());
    // Once at construction and once in start.
    EXPECT_EQ(ticks_.elapsedMs(), 10000);
}

TEST_F(ServiceControllerTest, StopsARunningServiceAndLeavesAStoppedOneAlone) {
    install(os::service::DemandStart, inState(os::service::Stopped));
    EXPECT_TRUE(open()->stop());
    EXPECT_THAT(requests(), IsEmpty());
    install(os::service::DemandStart, inState(os::service::Running, 4));
    const auto controller = open();
    EXPECT_TRUE(controller->stop());
    EXPECT_THAT(requests(), ElementsAre("control 1"));
    EXPECT_EQ(controller->state(), Stopped);
}

// A stop whose service never reaches Stopped did not stop it.
TEST_F(ServiceControllerTest, AStopThatTimesOutIsAFailure) {
    os::testing::ModelServiceState busy = inState(os::service::Running);
    // 1061 is ERROR_SERVICE_CANNOT_ACCEPT_CTRL. The model records the request even though it
    // refuses it.
    busy.controlError = 1061;
    install(os::service::DemandStart, busy);
    EXPECT_FALSE(open()->stop());
    EXPECT_THAT(requests(), ElementsAre("control 1"));
    // Here the stop is accepted but never completes, so the wait for Stopped has to time out.
    install(os::service::DemandStart, inState(os::service::Running, -1));
    EXPECT_FALSE(open()->stop());
}

TEST_F(ServiceControllerTest, AStopTheServiceRefusesIsAFailure) {
    os::testing::ModelServiceState needed = inState(os::service::Running);
    // A service on which a running one depends refuses to stop, and its state stays as it was.
    needed.runningDependents = {"dependent"};
    install(os::service::DemandStart, needed);
    const auto controller = open();
    EXPECT_FALSE(controller->stop());
    EXPECT_EQ(controller->state(), Running);
    // A service that says it is not active is waited for, and one that stays running was not
    // stopped.
    os::testing::ModelServiceState inactive = inState(os::service::Running);
    // 1062 is ERROR_SERVICE_NOT_ACTIVE, which contradicts the Running state the model goes on
    // reporting.
    inactive.controlError = 1062;
    install(os::service::DemandStart, inactive);
    const auto second = open();
    ASSERT_TRUE(os::testing::setModelServiceState("vxtest", inactive));
    EXPECT_FALSE(second->stop());
}

TEST_F(ServiceControllerTest, AStatusThatCannotBeReadIsNoState) {
    os::testing::ModelServiceState unreadable = inState(os::service::Running);
    unreadable.failStatusQuery = true;
    install(os::service::DemandStart, unreadable);
    const auto controller = open();
    // An unreadable status becomes Unknown instead of an exception, and start and stop then give
    // up before they send anything. acceptsControls has no such value to return and throws.
    EXPECT_EQ(controller->state(), Unknown);
    EXPECT_FALSE(controller->stop());
    EXPECT_FALSE(controller->start());
    EXPECT_THAT(requests(), IsEmpty());
    EXPECT_THROW(controller->acceptsControls(os::service::AcceptStop), SystemErrorCodeException);
}

TEST_F(ServiceControllerTest, RestartsAndRemoves) {
    install(os::service::DemandStart, inState(os::service::Running));
    const auto controller = open();
    EXPECT_TRUE(controller->restart());
    EXPECT_THAT(requests(), ElementsAre("control 1", "start"));
    EXPECT_TRUE(controller->acceptsControls(os::service::AcceptStop));
    // All the bits asked for must be accepted. inState grants stop and pause-continue, so adding
    // bit 4 turns the answer to false.
    EXPECT_FALSE(controller->acceptsControls(os::service::AcceptStop | 4));
    // This second controller is opened while the service still exists, so its remove meets a
    // service already removed and must still report success.
    const auto other = open();
    EXPECT_TRUE(controller->remove());
    EXPECT_TRUE(other->remove());
}

TEST_F(ServiceControllerTest, ReadsTheStartTypeAndCountsTheUnreadableAsDisabled) {
    for (const std::uint32_t type : {0u, 1u, 2u, 3u, 4u, 7u}) {
        install(type, inState(os::service::Stopped));
        // Types 0 to 3 come back unchanged; 4 is disabled, and 7, which is no start type, is
        // counted as 4 too.
        EXPECT_EQ(open()->startType(), type <= 3 ? static_cast<int>(type) : 4) << type;
    }
    os::testing::ModelServiceState unreadable = inState(os::service::Stopped);
    unreadable.failConfigQuery = true;
    install(os::service::AutoStart, unreadable);
    EXPECT_EQ(open()->startType(), 4);
}

TEST_F(ServiceControllerTest, OpeningAMissingServiceFailsWithItsError) {
    try {
        openServiceController("missing", os::service::ServiceAllAccess);
        ADD_FAILURE() << "opened";
    } catch (const SystemMessageException& failure) {
        // The exception carries two numbers: the id of the message and the system error, where
        // 1060 is ERROR_SERVICE_DOES_NOT_EXIST.
        EXPECT_EQ(failure.getMessageId(), 31u);
        EXPECT_EQ(failure.getSystemError(), 1060u);
    }
}

} // namespace
} // namespace vx::sys::win32::service
