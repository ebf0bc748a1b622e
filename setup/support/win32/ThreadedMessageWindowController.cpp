#include "setup/support/win32/ThreadedMessageWindowController.h"

#include "os/Error.h"
#include "os/Window.h"

#include <chrono>

namespace vx::sys::win32 {

namespace {
constexpr std::uint32_t StopJoinSliceUs = 50000;
} // namespace

ThreadedMessageWindowController::ThreadedMessageWindowController(const std::string& name)
    : Logger::Logged(name), Thread(name) {}

ThreadedMessageWindowController::~ThreadedMessageWindowController() {
    window_.reset();
}

MessageWindow* ThreadedMessageWindowController::waitForWindow(std::uint32_t timeoutMs) const {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                      [this] { return window_ != nullptr || ended_; });
    return window_.get();
}

int ThreadedMessageWindowController::loopResult() const {
    std::lock_guard guard(lock_);
    return loopResult_;
}

void ThreadedMessageWindowController::setWindow(std::unique_ptr<MessageWindow> window) {
    std::unique_ptr<MessageWindow> previous;
    {
        std::lock_guard guard(lock_);
        previous = std::move(window_);
        window_ = std::move(window);
    }
    changed_.notify_all();
}

void ThreadedMessageWindowController::run() {
    // Waiters learn of the end even when createWindow throws.
    struct EndSignal {
        ThreadedMessageWindowController& owner;
        ~EndSignal() {
            {
                std::lock_guard guard(owner.lock_);
                owner.ended_ = true;
            }
            owner.changed_.notify_all();
        }
    } endSignal{*this};
    {
        std::lock_guard guard(lock_);
        ended_ = false;
    }
    createWindow();
    os::window::Message message;
    int result = 0;
    while ((result = os::window::getMessage(message)) > 0)
        os::window::dispatchMessage(message);
    if (result < 0)
        VX_LOG(Logger::Error) << "the message loop failed: err=" << os::lastError();
    // The window goes on its own thread: the system destroys a window only for its owner.
    std::unique_ptr<MessageWindow> window;
    {
        std::lock_guard guard(lock_);
        loopResult_ = result;
        window = std::move(window_);
    }
    window.reset();
}

void ThreadedMessageWindowController::stop() {
    // One WM_QUIT ends the loop; posting it again every slice would only fill the queue of a
    // thread that is busy in a window procedure. A post fails only while the thread has no
    // queue yet, so it is tried again until one is taken.
    // A thread that has ended has no queue of its own any more, and its id may by now be another
    // thread's: a WM_QUIT posted to it would end that one.
    if (join(0))
        return;
    bool posted = false;
    bool warnedPost = false;
    bool warnedSlow = false;
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (!posted) {
            posted = os::window::postThreadMessage(getThreadId(), os::window::WmQuit, 0, 0);
            if (!posted && !warnedPost) {
                VX_LOG(Logger::Warn) << "posting WM_QUIT failed: err=" << os::lastError()
                                     << "; trying again until the thread takes it";
                warnedPost = true;
            }
        }
        if (join(StopJoinSliceUs))
            return;
        if (!warnedSlow && std::chrono::steady_clock::now() - started >
                               std::chrono::milliseconds(SlowStopWarningMs)) {
            VX_LOG(Logger::Warn) << "the window thread has not ended after " << SlowStopWarningMs
                                 << " ms; still waiting";
            warnedSlow = true;
        }
    }
}

} // namespace vx::sys::win32
