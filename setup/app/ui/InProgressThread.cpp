/*
 * Shows a dialog on a thread of its own, with a message loop that runs for as long as the
 * file-wide atomic handle is not null. The handle and the stop flag work as a pair: close() sets
 * the flag and then reads the handle, while run() publishes the handle and then reads the flag.
 * Whichever thread is first, one of them sees the other's write, so a close that arrives during
 * start-up is not lost.
 */
#include "setup/app/ui/InProgressThread.h"

#include "core/sys/threads/IWaitable.h"
#include "os/Error.h"

namespace vx::app::setupInstall {

namespace {

// Written by the progress thread (made, destroyed) and by its dialog procedure; read by close()
// on the main thread.
std::atomic<os::dialog::WindowHandle> progressDialog{nullptr};

std::intptr_t progressProcedure(os::dialog::WindowHandle dialog, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t) {
    if (message == os::dialog::WmInitDialog)
        return 1;
    // The dialog's default handling turns WM_CLOSE into a cancel command, and isDialogMessage does
    // the same for Escape, so both ways of closing arrive below as IdCancel.
    if (message != os::window::WmCommand)
        return 0;
    const std::uintptr_t command = wParam & 0xFFFF;
    if (command == os::dialog::IdCancel) {
        // Clearing the handle is what ends the loop in run() once this message has been
        // dispatched.
        progressDialog.store(nullptr);
        os::dialog::destroy(dialog);
        return 1;
    }
    return command == os::dialog::IdOk ? 1 : 0;
}

} // namespace

InProgressThread::InProgressThread(const std::wstring& title, const std::wstring& text)
    : Logged("InProgressThread"), sys::Thread("InProgressThread"), title_(title), text_(text) {}

InProgressThread::~InProgressThread() {
    // The thread must have ended before title_ and text_ go away, because run() reads them.
    close();
}

os::dialog::WindowHandle InProgressThread::openDialog() {
    return progressDialog.load();
}

void InProgressThread::start() {
    // A flag left set by an earlier close() would make run() destroy the new window at once.
    stop_.store(false);
    started_ = sys::Thread::start();
    if (!started_)
        VX_LOG(sys::Logger::Error) << "progress window thread not started";
}

void InProgressThread::close() {
    stop_.store(true);
    if (const os::dialog::WindowHandle dialog = progressDialog.load())
        os::window::postMessage(dialog, os::window::WmClose, 0, 0);
    if (started_ && !join(sys::WaitForever))
        VX_LOG(sys::Logger::Error) << "progress window thread did not end";
    // With this cleared, a second close(), such as the destructor's, does not join again.
    started_ = false;
}

void InProgressThread::run() {
    const os::dialog::WindowHandle dialog =
        os::dialog::createDialog(ProgressDialogTemplate, progressProcedure);
    if (dialog == nullptr) {
        VX_LOG(sys::Logger::Error) << "progress window not made: err=" << os::lastError();
        return;
    }
    progressDialog.store(dialog);
    // close() may have come before the window existed, when there was nothing to post to.
    if (stop_.load()) {
        progressDialog.store(nullptr);
        os::dialog::destroy(dialog);
        return;
    }
    os::dialog::showCentred(dialog);
    os::dialog::setTitle(dialog, title_);
    os::dialog::setItemText(dialog, ProgressTextItem, text_);
    os::dialog::sendItemMessage(dialog, ProgressBarItem, ProgressSetMarquee, 1,
                                ProgressMarqueeMilliseconds);
    // The loop ends with the window, whether close() or Escape ended it.
    while (progressDialog.load() != nullptr) {
        os::window::Message message;
        const int got = os::window::getMessage(message);
        // Zero means WM_QUIT and a negative value an error; neither leaves a message to dispatch.
        if (got <= 0) {
            stop_.store(true);
            break;
        }
        if (!os::dialog::isDialogMessage(dialog, message))
            os::window::dispatchMessage(message);
    }
    // The handle is still set here when the loop was left by the break. After a cancel the dialog
    // procedure has already destroyed the window, and the exchange keeps it from being destroyed
    // twice.
    if (progressDialog.exchange(nullptr) != nullptr)
        os::dialog::destroy(dialog);
}

} // namespace vx::app::setupInstall
