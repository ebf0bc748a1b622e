#pragma once
// Setup's progress window: dialog 101 with the product name as its title, a line of text and a
// moving bar, run by a thread of its own for as long as Setup works without other windows. The
// main thread only starts and closes it. Escape closes the window early; the thread ends with
// it, and the installation goes on.

#include "core/sys/threads/Thread.h"
#include "os/Dialog.h"
#include "setup/app/run/SetupEnvironment.h"

#include <atomic>
#include <string>

namespace vx::app::setupInstall {

enum ProgressDialogIds : int {
    ProgressDialogTemplate = 101,
    ProgressTextItem = 1001,
    ProgressBarItem = 1003,
};
// PBM_SETMARQUEE, and the bar's step time.
inline constexpr std::uint32_t ProgressSetMarquee = 1034;
inline constexpr std::intptr_t ProgressMarqueeMilliseconds = 20;

class InProgressThread final : public sys::Thread, public ProgressIndicator {
public:
    InProgressThread(const std::wstring& title, const std::wstring& text);
    // Closes first.
    ~InProgressThread() override;

    void start() override;
    // Asks the window to close and waits for the thread; a thread never started is not waited
    // for. Safe to call again.
    void close() override;

    // The open progress window, null when none is (only one exists at a time).
    static os::dialog::WindowHandle openDialog();

protected:
    void run() override;

private:
    std::wstring title_;
    std::wstring text_;
    std::atomic<bool> stop_{false};
    bool started_ = false;
};

} // namespace vx::app::setupInstall
