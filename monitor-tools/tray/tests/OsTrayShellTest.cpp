// The tray utility's desktop over the platform layer.
#include "monitor-tools/tray/OsTrayShell.h"
#include "os/Dialog.h"
#include "os/Paths.h"
#include "os/PerformanceCounter.h"
#include "os/Resources.h"
#include "os/Testing.h"
#include "os/Window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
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

// Answers the About command and ends the loop on a close request, as the application does.
class AboutWindowEvents : public ITrayWindowEvents {
public:
    explicit AboutWindowEvents(ITrayShell& shell) : shell_(shell) {}
    void onCommand(std::uint32_t command) override {
        if (command == AboutCommand)
            shell_.showAbout();
    }
    void onTrayCallback(std::uintptr_t, std::intptr_t) override {}
    void onCloseOrDestroy() override { shell_.postQuit(0); }

private:
    ITrayShell& shell_;
};

// The main window's class and title are the program's strings, its class carries the program's
// icons, and Alt+? and Alt+/ in its message loop are the About command.
TEST(OsTrayShell, MainWindowTakesItsNameIconsAndKeysFromTheResources) {
    if (!os::testing::setModalDialogAnswer(os::dialog::IdOk))
        GTEST_SKIP() << os::testing::unsupportedReason();
    os::testing::forgetDialogs();
    OsTrayShell shell;
    AboutWindowEvents events(shell);
    ASSERT_TRUE(shell.createMainWindow(events));
    const os::window::WindowHandle window = os::window::findWindow(u"TQ415");
    ASSERT_NE(window, nullptr);
    bool hasIcons = false;
    ASSERT_TRUE(os::testing::windowClassHasIcons(u"TQ415", hasIcons));
    EXPECT_TRUE(hasIcons);
    ASSERT_TRUE(
        os::window::postMessage(window, os::window::WmSysChar, '?', os::window::KeyAltDown));
    ASSERT_TRUE(
        os::window::postMessage(window, os::window::WmSysChar, '/', os::window::KeyAltDown));
    // A key without Alt is no accelerator.
    ASSERT_TRUE(os::window::postMessage(window, os::window::WmChar, '?', 0));
    ASSERT_TRUE(os::window::postMessage(window, os::window::WmClose, 0, 0));
    EXPECT_EQ(shell.runMessageLoop(), 0);
    const std::vector<os::testing::DialogRecord> dialogs = os::testing::recordedDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].templateId, 103);
    EXPECT_EQ(dialogs[1].templateId, 103);
}

// The scheduled-task tool starts through the shell's "open" verb with the parameters as one text,
// which the platform splits; a missing tool is reported.
TEST(OsTrayShell, TaskToolOpensWithItsParametersThroughTheShell) {
    OsTrayShell shell;
    const std::string folder = os::temporaryPath();
    EXPECT_FALSE(shell.startHiddenTool(os::joinPath(folder, "vx-no-such-tool.exe"), "-D"));
    if (os::fileNameOf(os::executablePath()).find(".exe") != std::string::npos)
        GTEST_SKIP() << "a stand-in tool is a shell script, which only the Linux backend starts";
    // One name per build tree: their test programs may run side by side.
    const std::string tool = os::joinPath(
        folder, "vx-task-tool-" + std::to_string(std::hash<std::string>{}(os::executablePath())));
    const std::string words = tool + ".words";
    {
        std::ofstream script(tool);
        script << "#!/bin/sh\nfor word in \"$@\"; do echo \"$word\"; done > \"" << words
               << ".part\"\nmv \"" << words << ".part\" \"" << words << "\"\n";
    }
    // The shell runs the script: the test's own file is not marked as a program.
    ASSERT_TRUE(shell.startHiddenTool(
        "/bin/sh",
        "\"" + tool +
            "\" -R -T:\"Olvane Ribbex Utility\" -P:\"C:\\Program Files\\Tray.exe\"  -A:"));
    std::string text;
    for (int i = 0; i < 500 && text.empty(); ++i) {
        std::ifstream file(words);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (text.empty())
            os::sleepMilliseconds(10);
    }
    EXPECT_EQ(text, "-R\n-T:Olvane Ribbex Utility\n-P:C:\\Program Files\\Tray.exe\n-A:\n");
    std::remove(tool.c_str());
    std::remove(words.c_str());
}

std::uint32_t commandSeen = 0;

std::intptr_t commandRecorder(os::window::WindowHandle window, std::uint32_t message,
                              std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == os::window::WmCommand)
        commandSeen = static_cast<std::uint32_t>(wParam);
    return os::window::defaultProcedure(window, message, wParam, lParam);
}

// What the main window takes from the program's resources, on every backend: its texts, the
// icons of its class and the About command's keys, which arrive as an accelerator's command.
TEST(OsTrayShell, ProgramResourcesGiveTextsIconsAndKeys) {
    std::u16string title;
    std::u16string className;
    ASSERT_TRUE(os::resources::loadString(103, 100, title));
    ASSERT_TRUE(os::resources::loadString(109, 100, className));
    EXPECT_EQ(title, u"TQ415");
    EXPECT_EQ(className, u"TQ415");
    std::u16string cut;
    ASSERT_TRUE(os::resources::loadString(103, 3, cut));
    EXPECT_EQ(cut, u"TQ4");
    EXPECT_FALSE(os::resources::loadString(104, 100, cut));

    const auto module = os::window::executableModule();
    const std::u16string recorderClass = u"VxTrayKeysTest";
    os::window::ClassLook look;
    look.iconGroup = 139;
    ASSERT_TRUE(os::window::registerClass(module, recorderClass, &commandRecorder, 0, look));
    bool hasIcons = false;
    ASSERT_TRUE(os::testing::windowClassHasIcons(recorderClass, hasIcons));
    EXPECT_TRUE(hasIcons);
    const os::window::WindowHandle window = os::window::createWindow(
        module, recorderClass, u"", 0, os::window::messageOnlyParent(), nullptr);
    ASSERT_NE(window, nullptr);

    const os::window::AcceleratorTable keys = os::window::loadAccelerators(109);
    ASSERT_NE(keys, nullptr);
    struct Case {
        std::uint32_t message;
        std::uintptr_t key;
        std::intptr_t context;
        bool translated;
    };
    const Case cases[] = {
        {os::window::WmSysChar, '?', os::window::KeyAltDown, true},
        {os::window::WmSysChar, '/', os::window::KeyAltDown, true},
        {os::window::WmChar, '?', 0, false},
        {os::window::WmSysChar, 'x', os::window::KeyAltDown, false},
    };
    // Where Alt is read from the keyboard, only the keys without it can be shown.
    const bool altFromMessage = os::testing::acceleratorAltFromKeyboardReason().empty();
    for (const Case& c : cases) {
        if (c.context != 0 && !altFromMessage)
            continue;
        commandSeen = 0;
        EXPECT_EQ(
            os::window::translateAccelerator(window, keys, {window, c.message, c.key, c.context}),
            c.translated)
            << c.key;
        EXPECT_EQ(commandSeen, c.translated ? 0x10000u + AboutCommand : 0u) << c.key;
    }
    os::window::destroyWindow(window);
    os::window::unregisterClass(module, recorderClass);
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
