#pragma once
// A thread that owns one hidden window and pumps its messages. The derived class makes the window
// (on the thread, so that its messages reach this loop), starts the thread in its constructor
// once its own members exist, and calls stop() in its destructor.

#include "core/platform/window/MessageWindow.h"
#include "core/sys/threads/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vx::sys::win32 {

class ThreadedMessageWindowController : public Thread {
public:
    // Another thread waits this long for the window thread to end before it says so in the log;
    // it goes on waiting, as the window cannot be destroyed under a running loop.
    static constexpr std::uint32_t SlowStopWarningMs = 5000;

    explicit ThreadedMessageWindowController(const std::string& name);
    // Deletes a window object still kept (the thread deletes its window when its loop ends).
    ~ThreadedMessageWindowController() override;

    // Waits up to the time for the window, from another thread; null when the time ran out or
    // the thread ended (its createWindow failed, or its loop ended and the window went).
    MessageWindow* waitForWindow(std::uint32_t timeoutMs) const;
    // The last answer of the message loop: 0 after WM_QUIT, -1 on a failure of the queue.
    int loopResult() const;

protected:
    // Runs on the thread: makes the window and hands it over with setWindow.
    virtual void createWindow() = 0;
    // Keeps the window (a second one replaces and deletes the first) and wakes the waiters.
    void setWindow(std::unique_ptr<MessageWindow> window);
    // Ends the message loop and waits for the thread: WM_QUIT is posted until one post is taken
    // (the thread's queue may not exist yet) and never again after that.
    void stop();

    void run() override;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::unique_ptr<MessageWindow> window_;
    bool ended_ = false;
    int loopResult_ = 0;
};

} // namespace vx::sys::win32
