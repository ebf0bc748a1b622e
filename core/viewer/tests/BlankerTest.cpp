/*
 * Checks which blanking modes the screen blanker sends for given power, canvas, mode, source,
 * frame and suspend inputs. A test changes one input at a time and compares the modes the fake
 * control recorded since the last look. Order and repetition count, so a mode sent twice or too
 * early fails as well.
 */
#include "core/viewer/blanker/ScreenBlanker.h"
#include "core/viewer/device/BlankingMode.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include <gtest/gtest.h>

namespace vx::viewer::nazo {
namespace {

using Modes = std::vector<nazotypes::BlankingMode::Enum>;
using namespace nazotypes::BlankingMode;

class ScreenBlankerTest : public ::testing::Test {
protected:
    std::unique_ptr<ScreenBlanker> makeBlanker(bool monitorPower = true) {
        // The callbacks only count, so tests can tell that the canvas was detached or attached but
        // not when relative to the modes.
        return std::make_unique<ScreenBlanker>(
            control, monitorPower, [this] { ++detaches; }, [this] { ++attaches; });
    }
    // A valid mode, an attached canvas and the source on: the output shows the desktop.
    void show(ScreenBlanker& blanker) {
        blanker.setCanvasAttached(true);
        blanker.setModeValid(true);
        blanker.setSourceOn(true);
    }
    // Empties the record as it reads it. A bare sent() in a test thus discards the modes of the
    // preparation, so that the next check sees only later ones.
    Modes sent() {
        Modes modes = control->blankingModes;
        control->blankingModes.clear();
        return modes;
    }

    std::shared_ptr<test::FakeNazoControl> control = std::make_shared<test::FakeNazoControl>();
    int detaches = 0;
    int attaches = 0;
};

TEST(BlankingModeNames, NameEveryModeAndTheGapAtFour) {
    const char* const names[] = {
        "None",    "Black",        "NotSet",  "Suspend", "Error - unknown blanking mode",
        "Standby", "TempPowerOff", "PowerOff"};
    // Position 4 in the table holds the text for an unknown mode, the same one that 8, just past
    // the end, must give.
    for (std::int32_t mode = 0; mode < 8; ++mode)
        EXPECT_STREQ(name(mode), names[mode]) << mode;
    EXPECT_STREQ(name(8), "Error - unknown blanking mode");
}

TEST_F(ScreenBlankerTest, DecidesNothingBeforeTheSourceStateOrAModeIsKnown) {
    auto blanker = makeBlanker();
    // Even switching the monitor power off sends nothing here, because neither setSourceOn nor
    // setModeValid has been called.
    blanker->setMonitorPower(false);
    blanker->setCanvasAttached(true);
    EXPECT_EQ(sent(), Modes{});
    EXPECT_EQ(detaches, 0);
}

TEST_F(ScreenBlankerTest, ShowsBlackUntilTheFirstFrameAndThenTheDesktop) {
    auto blanker = makeBlanker();
    show(*blanker);
    EXPECT_EQ(sent(), Modes{Black});
    // Only a lower bound: the test does not fix how often the canvas is attached on the way.
    EXPECT_GE(attaches, 1);
    blanker->setFrameShown(true);
    EXPECT_EQ(sent(), Modes{None});
}

TEST_F(ScreenBlankerTest, SuspendPowersOffTemporarilyAndForgetsTheShownFrame) {
    auto blanker = makeBlanker();
    show(*blanker);
    blanker->setFrameShown(true);
    sent();
    blanker->setSuspended(true);
    EXPECT_EQ(sent(), Modes{TempPowerOff});
    EXPECT_FALSE(blanker->isFrameShown());
    blanker->setSuspended(false);
    // The suspend dropped the shown frame, so the desktop stays hidden behind black until a new
    // frame is reported.
    EXPECT_EQ(sent(), Modes{Black});
    blanker->setFrameShown(true);
    EXPECT_EQ(sent(), Modes{None});
}

TEST_F(ScreenBlankerTest, UnpoweredMonitorsArePoweredOffFully) {
    auto blanker = makeBlanker();
    show(*blanker);
    sent();
    // Counted from here because the preparation may have detached the canvas already.
    const int detachesBefore = detaches;
    blanker->setMonitorPower(false);
    EXPECT_EQ(sent(), Modes{PowerOff});
    EXPECT_EQ(detaches, detachesBefore + 1);
}

TEST_F(ScreenBlankerTest, StandbyButtonTogglesWithoutForgettingTheShownFrame) {
    auto blanker = makeBlanker();
    show(*blanker);
    blanker->setFrameShown(true);
    sent();
    blanker->toggleStandby();
    EXPECT_EQ(sent(), Modes{TempPowerOff});
    blanker->toggleStandby();
    // Unlike after a suspend, None follows Black without another setFrameShown, since the frame is
    // still known.
    EXPECT_EQ(sent(), (Modes{Black, None}));
}

TEST_F(ScreenBlankerTest, RefreshResendsAndDestructionPowersOff) {
    auto blanker = makeBlanker();
    show(*blanker);
    blanker->setFrameShown(true);
    sent();
    // Reporting the same frame state again changes nothing and sends nothing; only refresh repeats
    // the sequence.
    blanker->setFrameShown(true);
    EXPECT_EQ(sent(), Modes{});
    blanker->refresh();
    EXPECT_EQ(sent(), (Modes{Black, None}));
    blanker.reset();
    // The fixture holds the control as well, so the mode sent by the destructor can still be read.
    EXPECT_EQ(sent(), Modes{PowerOff});
}

} // namespace
} // namespace vx::viewer::nazo
