// The tray utility's desktop over the platform layer.
#include "monitor-tools/tray/OsTrayShell.h"
#include "os/Dialog.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::app::tray {
namespace {

class QuietWindowEvents : public ITrayWindowEvents {
public:
    void onCommand(std::uint32_t) override {}
    void onTrayCallback(std::uintptr_t, std::intptr_t) override {}
    void onCloseOrDestroy() override {}
};

// The exit command destroys the main window alone: its icon must not stay in the notification
// area, where it would linger until the user's pointer passes over it.
TEST(OsTrayShell, DestroyingTheMainWindowTakesItsIconAway) {
    std::vector<std::string> tips;
    if (!os::testing::trayIconTips(tips))
        GTEST_SKIP() << os::testing::unsupportedReason();
    OsTrayShell shell;
    QuietWindowEvents events;
    ASSERT_TRUE(shell.createMainWindow(events));
    shell.addTrayIcon();
    ASSERT_TRUE(os::testing::trayIconTips(tips));
    EXPECT_EQ(tips.size(), 1u);
    shell.destroyMainWindow();
    ASSERT_TRUE(os::testing::trayIconTips(tips));
    EXPECT_TRUE(tips.empty());
    shell.removeTrayIcon();
}

// The About command shows the program's About dialog, modal, until its OK button ends it; not a
// message box.
TEST(OsTrayShell, AboutShowsTheAboutDialogUntilItsOkEndsIt) {
    if (!os::testing::setModalDialogAnswer(os::dialog::IdOk))
        GTEST_SKIP() << os::testing::unsupportedReason();
    os::testing::forgetDialogs();
    os::testing::clearMessageBoxes();
    OsTrayShell shell;
    shell.showAbout();
    const std::vector<os::testing::DialogRecord> dialogs = os::testing::recordedDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].templateId, 103);
    EXPECT_FALSE(dialogs[0].alive) << "the dialog outlived its OK button";
    EXPECT_TRUE(os::testing::shownMessageBoxes().empty());
}

} // namespace
} // namespace vx::app::tray
