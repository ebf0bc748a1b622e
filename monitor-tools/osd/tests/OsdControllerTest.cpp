/*
 * Feeds panel reports to OsdController and checks what it asks of the display. One recording
 * object stands in for the view, the control and the timer, so shows, hides and changes land in a
 * single log in the order they were made. Tests press buttons through the fixture, empty the log
 * with take() and compare it step by step. Timeouts and close requests are raised by calling the
 * handlers the controller registered with the panel.
 */
#include "monitor-tools/osd/OsdController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::tk::gui {

// Gives the tests a view of the private sticky flag, which the panel's log cannot show directly.
struct OsdStateTestAccess {
    static bool sticky(const OsdState& object) { return object.sticky_; }
};
namespace {

const char* settingName(PanelProperties::Setting setting) {
    switch (setting) {
    case PanelProperties::Brightness:
        return "brightness";
    case PanelProperties::Contrast:
        return "contrast";
    case PanelProperties::Gamma:
        return "gamma";
    }
    return "?";
}

class RecordingPanel final : public PanelProperties::View,
                             public PanelProperties::Control,
                             public PanelProperties::Timer {
public:
    // Logs the attempt even when it is going to fail, so a test can tell a refused show from one
    // that was never tried.
    bool show(PanelProperties::Setting property, const PanelProperties::Values&) override {
        log.push_back(std::string("show ") + settingName(property));
        return showable;
    }
    void hide() override { log.push_back("hide"); }
    void setCloseHandler(PanelProperties::Handler handler, void* context) override {
        closeHandler = handler;
        closeContext = context;
    }
    void change(PanelProperties::Setting property, PanelProperties::Direction direction) override {
        log.push_back(std::string("change ") + settingName(property) +
                      (direction == PanelProperties::Up ? " up" : " down"));
    }
    void setTimeoutHandler(PanelProperties::Handler handler, void* context) override {
        timeoutHandler = handler;
        timeoutContext = context;
    }
    // Restarts are counted apart from the log, so the expected lists hold only what the user would
    // see.
    void restart() override { ++restarts; }

    std::vector<std::string> take() { return std::exchange(log, {}); }

    bool showable = true;
    int restarts = 0;
    std::vector<std::string> log;
    PanelProperties::Handler closeHandler = nullptr;
    void* closeContext = nullptr;
    PanelProperties::Handler timeoutHandler = nullptr;
    void* timeoutContext = nullptr;
};

class OsdControllerTest : public ::testing::Test {
protected:
    // The report only points at the entries, which live until handle() has returned. Without
    // entries the pointer is null and the count 0.
    void press(std::uint32_t source, std::uint32_t state = annex::PEST_Pressed,
               std::vector<annex::PanelSetting> entries = {}) {
        const annex::PanelSettings settings{source, state,
                                            entries.empty() ? nullptr : entries.data(),
                                            static_cast<std::uint32_t>(entries.size())};
        controller.handle(settings);
    }
    void timeOut() { panel.timeoutHandler(panel.timeoutContext); }

    RecordingPanel panel;
    OsdController controller{panel, panel, panel};
};

// Step counts are not passed on as they are: 33 brightness steps become 0 to 32, and 100 contrast
// steps become 20 to 80. Gamma is reported here but gets no entry among the values.
TEST_F(OsdControllerTest, TheStepCountsBecomeTheRanges) {
    press(annex::PES_UpdateRequest, annex::PEST_Released,
          {{annex::PP_Brightness, 16},
           {annex::PP_BrightnessSteps, 33},
           {annex::PP_Contrast, 50},
           {annex::PP_ContrastSteps, 100},
           {annex::PP_Gamma, 3}});
    const auto& values = controller.values();
    EXPECT_EQ(values.at(PanelProperties::Brightness).value, 16u);
    EXPECT_EQ(values.at(PanelProperties::Brightness).minimum, 0u);
    EXPECT_EQ(values.at(PanelProperties::Brightness).maximum, 32u);
    EXPECT_EQ(values.at(PanelProperties::Contrast).value, 50u);
    EXPECT_EQ(values.at(PanelProperties::Contrast).minimum, 20u);
    EXPECT_EQ(values.at(PanelProperties::Contrast).maximum, 80u);
    EXPECT_EQ(values.count(PanelProperties::Gamma), 0u);
}

// The maximum is the step count less one, which for 0 would wrap round to 4294967295 in unsigned
// arithmetic.
TEST_F(OsdControllerTest, NoBrightnessStepsIsAnEmptyRangeNotTheLargestNumber) {
    press(annex::PES_UpdateRequest, annex::PEST_Released, {{annex::PP_BrightnessSteps, 0}});
    EXPECT_EQ(controller.values().at(PanelProperties::Brightness).maximum, 0u);
}

// The first Up press opens the display at brightness instead of changing it; once contrast is
// shown, the same button steps contrast.
TEST_F(OsdControllerTest, TheOsdButtonCyclesBrightnessContrastGammaAndHidden) {
    press(annex::PES_UpButton);
    EXPECT_EQ(panel.take(), std::vector<std::string>{"show brightness"});
    press(annex::PES_OsdButton);
    EXPECT_EQ(panel.take(), std::vector<std::string>{"show contrast"});
    press(annex::PES_UpButton);
    EXPECT_EQ(panel.take(), std::vector<std::string>{"change contrast up"});
    press(annex::PES_OsdButton);
    EXPECT_EQ(panel.take(), std::vector<std::string>{"show gamma"});
    press(annex::PES_OsdButton);
    EXPECT_EQ(panel.take(), std::vector<std::string>{"hide"});
    // With the display hidden the OSD button does nothing visible, yet the press still restarts
    // the timer: six presses, six restarts.
    press(annex::PES_OsdButton);
    EXPECT_TRUE(panel.take().empty());
    EXPECT_EQ(panel.restarts, 6);
}

TEST_F(OsdControllerTest, ReleasedButtonsChangeNothing) {
    for (const std::uint32_t source :
         {annex::PES_OsdButton, annex::PES_UpButton, annex::PES_DownButton})
        press(source, annex::PEST_Released);
    EXPECT_TRUE(panel.take().empty());
    EXPECT_EQ(panel.restarts, 0);
}

TEST_F(OsdControllerTest, UpdatesKeepAShownDisplayCurrentWithoutRestartingTheTimer) {
    // The first press opens the display and the second steps the brightness, which makes the two
    // restarts expected below.
    press(annex::PES_DownButton);
    press(annex::PES_DownButton);
    panel.take();
    press(annex::PES_RotationSensor, 3);
    EXPECT_EQ(panel.take(), std::vector<std::string>{"show brightness"});
    EXPECT_EQ(panel.restarts, 2);
    // An update whose show fails leaves the display counted as hidden, so the Up press after it
    // tries to show again instead of sending a change.
    panel.showable = false;
    press(annex::PES_UpdateRequest, annex::PEST_Released);
    press(annex::PES_UpButton);
    EXPECT_EQ(panel.take(), (std::vector<std::string>{"show brightness", "show brightness"}));
}

TEST_F(OsdControllerTest, TheTimeoutHidesUnlessASoftOsdEventMadeTheDisplaySticky) {
    press(annex::PES_UpButton);
    panel.take();
    timeOut();
    EXPECT_EQ(panel.take(), std::vector<std::string>{"hide"});

    // The two presses log a single show between them, and the Up press does not clear the flag, so
    // the timeout that follows is ignored.
    press(annex::PES_SoftOsd);
    EXPECT_TRUE(OsdStateTestAccess::sticky(controller.state()));
    press(annex::PES_UpButton);
    EXPECT_EQ(panel.take(), std::vector<std::string>{"show brightness"});
    EXPECT_TRUE(OsdStateTestAccess::sticky(controller.state()));
    timeOut();
    EXPECT_TRUE(panel.take().empty());
    // A close request hides even a sticky display, and nothing shown is never sticky.
    panel.closeHandler(panel.closeContext);
    EXPECT_EQ(panel.take(), std::vector<std::string>{"hide"});
    EXPECT_FALSE(OsdStateTestAccess::sticky(controller.state()));
}

TEST_F(OsdControllerTest, WithoutAShowableDisplayNoButtonOpensIt) {
    panel.showable = false;
    for (const std::uint32_t source :
         {annex::PES_UpButton, annex::PES_DownButton, annex::PES_OsdButton, annex::PES_SoftOsd}) {
        press(source);
        press(annex::PES_UpButton);
    }
    // Each step has to begin with "show": a "change" would mean that a failed show had been taken
    // for an open display.
    for (const std::string& step : panel.take())
        EXPECT_EQ(step.rfind("show", 0), 0u) << step;
}

} // namespace
} // namespace vx::tk::gui
