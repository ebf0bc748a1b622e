// Starts the two deliverable programs from their build folder, beside the stand-in library, and
// checks that each keeps running (neither ends nor fails at its start) until it is ended.

#include "os/Paths.h"
#include "os/Process.h"
#include "os/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string beside(const std::string& file) {
    const std::string program = vx::os::executablePath();
    return vx::os::joinPath(program.substr(0, program.size() - vx::os::fileNameOf(program).size()),
                            file);
}

std::string executable(const std::string& name) {
    const std::string self = vx::os::fileNameOf(vx::os::executablePath());
    const bool exe = self.size() > 4 && self.substr(self.size() - 4) == ".exe";
    return beside(exe ? name + ".exe" : name);
}

constexpr std::uint32_t WaitTimedOut = 258;

struct ProgramCase {
    const char* name;
    // Whether the program needs a top-level window, which a desktop without a display (wine
    // without an X server) cannot give it: the program then ends at once with result 0.
    bool needsDesktopWindow;
    // The class of the main window whose close request ends the program as the system ends it
    // at log-off, with its own clean-up; none for a program ended by termination.
    const char16_t* mainWindowClass;
};

class DeliverableProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(DeliverableProgram, KeepsRunningUntilItIsEnded) {
    const std::string path = executable(GetParam().name);
    vx::os::OwnedHandle process(vx::os::process::startHiddenProgram(path));
    ASSERT_TRUE(process) << path;
    // Three seconds: the start, the first load attempt of the add-on library and several passes
    // of the program's loop.
    const std::uint32_t waited = vx::os::process::waitForProcess(process.get(), 3000);
    if (waited == 0 && GetParam().needsDesktopWindow) {
        std::uint32_t code = 1;
        ASSERT_TRUE(vx::os::process::processExitCode(process.get(), code));
        EXPECT_EQ(code, 0u);
        GTEST_SKIP() << GetParam().name
                     << " ended with 0 at its start: this desktop cannot hold its window";
    }
    EXPECT_EQ(waited, WaitTimedOut) << GetParam().name << " ended at its start";
    // A terminated tray utility leaves running the on-screen display it started, which only its
    // own exit ends. The Linux model shows no other process's windows: there the tray finds no
    // Annex_OSD.exe beside it to start either, so its termination leaves nothing behind.
    const vx::os::window::WindowHandle mainWindow =
        GetParam().mainWindowClass != nullptr
            ? vx::os::window::findWindow(GetParam().mainWindowClass)
            : nullptr;
    if (mainWindow != nullptr) {
        ASSERT_TRUE(vx::os::window::postMessage(mainWindow, vx::os::window::WmClose, 0, 0));
        ASSERT_EQ(vx::os::process::waitForProcess(process.get(), 30000), 0u)
            << GetParam().name << " did not end on its window's close request";
        std::uint32_t code = 1;
        ASSERT_TRUE(vx::os::process::processExitCode(process.get(), code));
        EXPECT_EQ(code, 0u);
        return;
    }
    EXPECT_TRUE(vx::os::process::terminateProcess(process.get(), 0));
    EXPECT_EQ(vx::os::process::waitForProcess(process.get(), 30000), 0u);
}

INSTANTIATE_TEST_SUITE_P(MonitorTools, DeliverableProgram,
                         ::testing::Values(ProgramCase{"Annex_OSD", false, nullptr},
                                           ProgramCase{"Olvane Ribbex Utility", true, u"TQ415"}),
                         [](const auto& parameter) {
                             return std::string(parameter.param.name[0] == 'A' ? "Osd" : "Tray");
                         });

} // namespace

namespace {

// Arguments the on-screen display program cannot read end it at once, with its usage, instead of
// a start that serves no display.
TEST(DeliverableOsd, EndsAtOnceOnArgumentsItCannotRead) {
    const std::string path = executable("Annex_OSD");
    vx::os::OwnedHandle process(vx::os::process::startProcess(path, {"ff0"}));
    ASSERT_TRUE(process) << path;
    ASSERT_EQ(vx::os::process::waitForProcess(process.get(), 30000), 0u);
    std::uint32_t code = 0;
    ASSERT_TRUE(vx::os::process::processExitCode(process.get(), code));
    EXPECT_EQ(code, 1u);
}

} // namespace
