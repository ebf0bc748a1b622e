/*
 * Checks the rotation arithmetic and the two mode setters built on it. One setter passes a
 * rotation request to the desktop and acts when the desktop reports back; the other turns the
 * monitor itself and ignores the desktop. A recorder serves as both monitor and callback and keeps
 * all calls in one list, so the tests compare content and order together.
 */
#include "core/viewer/blanker/ModeSetter.h"
#include "core/viewer/blanker/RotationAlgebra.h"
#include "core/viewer/monitor/IMonitorInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::viewer::nazo {
namespace {

using sys::geometry::Rotation;

// Records the calls of the mode setter in one list, so that the order shows.
struct Recorder : IMonitorInfo, ModeSetter::Callback {
    void rotate(Rotation r) override { calls.push_back("rotate " + number(r)); }
    sys::MonitorSpec monitorSpec() override { return {}; }
    std::shared_ptr<dez::IViewerCapabilities> capabilities() override { return nullptr; }
    void invalidate() override {}
    void setMode(const sys::DisplayMode& mode) override {
        calls.push_back("setMode " + sys::DisplayMode::toString(mode));
    }
    void refresh() override {}
    OverscanCompensation overscanCompensation() const override { return {}; }
    void setOverscanCompensation(const OverscanCompensation&) override {}

    void rotationRequested(Rotation r) override { calls.push_back("requested " + number(r)); }
    void capabilitiesChanged() override { calls.push_back("capabilities"); }
    void rotationChanged(bool swapped) override {
        calls.push_back(swapped ? "changed swapped" : "changed");
    }

    // Rotations appear as their enumerator values: 1 is Rotate90, 2 is Rotate180 and 3 is
    // Rotate270.
    static std::string number(Rotation r) { return std::to_string(static_cast<int>(r)); }
    // Hands out the calls and leaves the list empty, so each check covers only the steps since the
    // previous one.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(RotationAlgebra, ComposesAndTellsWhichChangesSwap) {
    EXPECT_EQ(compose(Rotation::Rotate90, Rotation::Rotate90), Rotation::Rotate180);
    // Two flips make a rotation, while a flip and a rotation make another flip, as the next line
    // shows. The order of the arguments matters once a flip is involved.
    EXPECT_EQ(compose(Rotation::HorizontalFlip, Rotation::DiagonalFlipTRBL), Rotation::Rotate90);
    EXPECT_EQ(compose(Rotation::DiagonalFlipTLBR, Rotation::Rotate90), Rotation::HorizontalFlip);
    // The values 0 to 7 are the four rotations and the four flips, so this covers every element.
    for (int a = 0; a < 8; ++a) {
        const auto r = static_cast<Rotation>(a);
        EXPECT_EQ(compose(r, inverse(r)), Rotation::Rotate0) << a;
    }
    // 90 to 270 is a half turn; a flip to a diagonal flip is a quarter turn.
    EXPECT_FALSE(changeSwaps(Rotation::Rotate90, Rotation::Rotate270));
    EXPECT_TRUE(changeSwaps(Rotation::HorizontalFlip, Rotation::DiagonalFlipTRBL));
}

TEST(OsSupportsRotatedResolutions, AsksTheDesktopAndFollowsWhatItReports) {
    Recorder recorder;
    auto setter = makeOsSupportsRotatedResolutions(recorder, recorder);
    setter->requestRotation(Rotation::Rotate0);
    EXPECT_EQ(recorder.take(), Calls{});
    setter->requestRotation(Rotation::Rotate90);
    EXPECT_EQ(recorder.take(), Calls{"requested 1"});
    // Asking changes nothing yet: the requested rotation stays at 0 until the desktop reports one
    // through setRotation.
    EXPECT_EQ(setter->getRequestedRotation(), Rotation::Rotate0);

    setter->setRotation(Rotation::Rotate0, true);
    EXPECT_EQ(recorder.take(), Calls{});
    // With true as second argument the monitor is turned and the requested rotation follows, but
    // getRotation keeps its old value. Going from 0 to 180 keeps width and height, hence no swap
    // and no change of capabilities.
    setter->setRotation(Rotation::Rotate180, true);
    EXPECT_EQ(recorder.take(), (Calls{"rotate 2", "changed"}));
    EXPECT_EQ(setter->getRequestedRotation(), Rotation::Rotate180);
    EXPECT_EQ(setter->getRotation(), Rotation::Rotate0);

    // With false getRotation follows as well. The swap is judged from the 180 set before, and 180
    // to 90 is a quarter turn, so width and height trade places.
    setter->setRotation(Rotation::Rotate90, false);
    EXPECT_EQ(recorder.take(), (Calls{"rotate 1", "capabilities", "changed swapped"}));
    EXPECT_EQ(setter->getRotation(), Rotation::Rotate90);
    // Repeating the rotation already in force must not disturb the monitor.
    setter->setRotation(Rotation::Rotate90, false);
    EXPECT_EQ(recorder.take(), Calls{});

    // The desktop's mode is rotated; the monitor gets it unrotated.
    setter->setMode({1920, 1080, 32, 60});
    EXPECT_EQ(recorder.take(), Calls{"setMode 1080x1920x32@60"});
}

TEST(OsDoesNotSupportRotatedResolutions, TurnsItselfAndIgnoresTheDesktop) {
    Recorder recorder;
    auto setter = makeOsDoesNotSupportRotatedResolutions(recorder, recorder);
    // The request takes effect at once, without a rotationRequested call to the desktop.
    setter->requestRotation(Rotation::Rotate90);
    EXPECT_EQ(recorder.take(), (Calls{"rotate 1", "capabilities", "changed swapped"}));
    setter->requestRotation(Rotation::Rotate270);
    // 90 to 270 is a half turn, so nothing is swapped, yet this setter announces the capabilities
    // again.
    EXPECT_EQ(recorder.take(), (Calls{"rotate 3", "capabilities", "changed"}));
    EXPECT_EQ(setter->getRequestedRotation(), Rotation::Rotate270);
    // The desktop's report is dropped, and the monitor stays at 270.
    setter->setRotation(Rotation::Rotate0, false);
    EXPECT_EQ(recorder.take(), Calls{});
    setter->setMode({1920, 1080, 32, 60});
    // The desktop's mode is not rotated here, so it goes to the monitor unchanged even at 270.
    EXPECT_EQ(recorder.take(), Calls{"setMode 1920x1080x32@60"});
}

} // namespace
} // namespace vx::viewer::nazo
