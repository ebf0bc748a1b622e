/*
 * Runs a message window on a thread of its own and checks that messages are handled there, that a
 * stop ends the thread even before it has a message queue, and that a failed creation releases
 * whoever waits for the window. TestController can hold back or fail the creation, and PingWindow
 * records which thread handled a message.
 */
#include "setup/support/win32/ThreadedMessageWindowController.h"

#include "os/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vx::sys::win32 {
namespace {

// Lies in the WM_APP range, 0x8000 to 0xBFFF, which the system leaves to applications.
constexpr std::uint32_t PingMessage = 0x8400;
constexpr std::uint32_t Generous = 30000;

// The fields are atomic because the window's thread writes them while the test reads them from its
// own.
class PingWindow : public MessageWindow {
public:
    std::atomic<std::uint32_t> handlerThread{0};
    std::atomic<int> pings{0};

protected:
    std::intptr_t handleMessage(bool& handled, os::window::WindowHandle, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t) override {
        if (message != PingMessage)
            return 0;
        handlerThread = os::currentThreadId();
        ++pings;
        handled = true;
        return static_cast<std::intptr_t>(wParam) + 1;
    }
};

// Makes its window once the test lets it, or throws instead.
class TestController : public ThreadedMessageWindowController {
public:
    explicit TestController(bool failCreation = false, bool holdCreation = false)
        : ThreadedMessageWindowController("TestWindowController"), fail_(failCreation),
          hold_(holdCreation) {
        // Started here, not in the base constructor: the new thread calls createWindow, which
        // needs this class's override and its two flags ready.
        start();
    }
    ~TestController() override {
        // The release has to come first: a thread still held in createWindow would never take the
        // quit message, and stop would wait for it. Both happen while hold_ still exists.
        release();
        stop();
    }
    void release() { hold_ = false; }
    void stopNow() { stop(); }

protected:
    void createWindow() override {
        while (hold_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fail_)
            throw std::runtime_error("no window for the test");
        auto window = std::make_unique<PingWindow>();
        window->create(nullptr, os::window::messageOnlyParent(), nullptr);
        setWindow(std::move(window));
    }

private:
    bool fail_;
    std::atomic<bool> hold_;
};

TEST(ThreadedMessageWindowController, PumpsItsWindowOnItsThreadUntilStopped) {
    auto controller = std::make_unique<TestController>();
    auto* window = static_cast<PingWindow*>(controller->waitForWindow(Generous));
    ASSERT_NE(window, nullptr);
    // Sending waits for the handler to return, so the fields can be checked right after; the
    // answer is 41 + 1.
    EXPECT_EQ(os::window::sendMessage(window->window(), PingMessage, 41, 0), 42);
    EXPECT_EQ(window->pings.load(), 1);
    EXPECT_EQ(window->handlerThread.load(), controller->getThreadId());
    EXPECT_NE(window->handlerThread.load(), os::currentThreadId());
    EXPECT_TRUE(controller->isRunning());
    controller.reset();
}

TEST(ThreadedMessageWindowController, StopsAThreadThatHasNoQueueYet) {
    TestController controller(false, true);
    // The thread is held before its first window call, so a WM_QUIT posted now finds no queue:
    // the stop goes on posting until the thread, released, takes one and ends.
    EXPECT_EQ(controller.waitForWindow(0), nullptr);
    // stopNow blocks this thread until the other ends, so the release has to come from a third.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        controller.release();
    });
    controller.stopNow();
    releaser.join();
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(controller.loopResult(), 0);
}

TEST(ThreadedMessageWindowController, AFailedCreationEndsTheThreadAndTheWait) {
    TestController controller(true);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(controller.waitForWindow(Generous), nullptr);
    // Ending well before the limit shows that the failed thread ended the wait, not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(Generous));
    EXPECT_TRUE(controller.join(Generous * 1000u));
    EXPECT_TRUE(controller.hasFailed());
}

} // namespace
} // namespace vx::sys::win32
