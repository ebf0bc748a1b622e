/*
 * Runs the setup's progress window on its own thread and watches it from the test thread through
 * openDialog(). Cases that need a window first ask noDialogReason() and skip where none can be
 * made. They then go through start(), a poll until the window can be seen, and close(), after
 * which openDialog() has to give null. One case also compares what the platform recorded about the
 * dialog with the two constructor texts.
 */
#include "setup/app/ui/InProgressThread.h"

#include "os/Dialog.h"
#include "os/Error.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vx::app::setupInstall {
namespace {

// Waits for the progress thread's window with a deadline far beyond what any machine needs.
os::dialog::WindowHandle waitForDialog() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const os::dialog::WindowHandle dialog = InProgressThread::openDialog())
            return dialog;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

// Why this machine cannot show the window (a Windows without a display, as wine without one
// is), or empty when it can.
std::string noDialogReason() {
    // The probe uses template 101, the one the progress window is expected to use, so a machine
    // that cannot show it is noticed here and not as a timeout later. The procedure returns true
    // for the init message and false for the rest.
    const os::dialog::WindowHandle dialog = os::dialog::createDialog(
        101,
        [](os::dialog::WindowHandle, std::uint32_t message, std::uintptr_t,
           std::intptr_t) -> std::intptr_t { return message == os::dialog::WmInitDialog; });
    if (dialog == nullptr)
        return "no dialog can be made here: err=" + std::to_string(os::lastError());
    os::dialog::destroy(dialog);
    return {};
}

bool waitForNoDialog() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (InProgressThread::openDialog() == nullptr)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(InProgressThread, ShowsTheProductWithAMovingBarUntilClosed) {
    if (const std::string reason = noDialogReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // noDialogReason() has just made a dialog of its own. The records are dropped after it and
    // before start(), since the check below wants exactly one.
    os::testing::forgetDialogs();
    InProgressThread progress(L"Vextrel Graphics",
                              L"Installing Vextrel Software for Vextrel Graphics");
    progress.start();
    ASSERT_NE(waitForDialog(), nullptr);
    progress.close();
    // There is no polling here: close() may return only once the window is gone.
    EXPECT_EQ(InProgressThread::openDialog(), nullptr);
    const std::vector<os::testing::DialogRecord> dialogs = os::testing::recordedDialogs();
    if (dialogs.empty())
        return; // the platform keeps no record; the window came and went
    ASSERT_EQ(dialogs.size(), 1u);
    const os::testing::DialogRecord& dialog = dialogs[0];
    EXPECT_EQ(dialog.templateId, 101);
    EXPECT_TRUE(dialog.shown);
    EXPECT_FALSE(dialog.alive);
    EXPECT_EQ(dialog.title, L"Vextrel Graphics");
    EXPECT_EQ(dialog.itemTexts.at(1001), L"Installing Vextrel Software for Vextrel Graphics");
    ASSERT_EQ(dialog.itemMessages.size(), 1u);
    EXPECT_EQ(dialog.itemMessages[0].item, 1003);
    EXPECT_EQ(dialog.itemMessages[0].message, 1034u);
    EXPECT_EQ(dialog.itemMessages[0].wParam, 1u);
    EXPECT_EQ(dialog.itemMessages[0].lParam, 20);
}

TEST(InProgressThread, EscapeClosesTheWindowAndCloseStillReturns) {
    if (const std::string reason = noDialogReason(); !reason.empty())
        GTEST_SKIP() << reason;
    InProgressThread progress(L"P", L"T");
    progress.start();
    const os::dialog::WindowHandle dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The key is posted, not sent, so the thread that owns the window handles it later; hence the
    // poll below instead of an immediate check.
    ASSERT_TRUE(
        os::window::postMessage(dialog, os::dialog::WmKeyDown, os::dialog::VirtualKeyEscape, 0));
    EXPECT_TRUE(waitForNoDialog());
    progress.close();
    // Escape has already ended the window, so both calls must return with nothing left to close,
    // the second one even after a completed close().
    progress.close();
}

TEST(InProgressThread, ANeverStartedWindowIsNotWaitedFor) {
    InProgressThread progress(L"P", L"T");
    progress.close();
    EXPECT_EQ(InProgressThread::openDialog(), nullptr);
}

TEST(InProgressThread, CloseRightAfterStartEndsTheThread) {
    // close() may arrive before the thread has made its window. Repeating the pair gives different
    // timings a chance to occur.
    for (int round = 0; round < 20; ++round) {
        InProgressThread progress(L"P", L"T");
        progress.start();
        progress.close();
        EXPECT_EQ(InProgressThread::openDialog(), nullptr);
    }
}

} // namespace
} // namespace vx::app::setupInstall
