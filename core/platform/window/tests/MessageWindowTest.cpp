/*
 * Checks how windows are tied to their objects: class registration and reuse, replacement of a
 * foreign class, message routing, and destruction from either side. A recording subclass notes
 * what reaches it and answers one message with 77, a value that tells its own answer from the 0
 * given otherwise. The windows are message-only, so nothing appears on the screen.
 */
#include "core/platform/window/MessageWindow.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace vx::sys::win32 {
namespace {

namespace win = os::window;

// Records what reaches the handler and the hook; refuses its creation when told to.
class RecordingWindow : public MessageWindow {
public:
    std::vector<std::uint32_t> messages;
    int destroyed = 0;
    bool refuseCreation = false;

protected:
    std::intptr_t handleMessage(bool& handled, win::WindowHandle, std::uint32_t message,
                                std::uintptr_t, std::intptr_t) override {
        messages.push_back(message);
        // Answering WM_NCCREATE with 0 makes the system give up the creation, which is how a test
        // forces createWindow to fail.
        if (message == win::WmNcCreate && refuseCreation) {
            handled = true;
            return 0;
        }
        // The result counts only because handled is set; the 0 at the end is dropped in favour of
        // the default procedure's answer.
        if (message == 0x8123) {
            handled = true;
            return 77;
        }
        return 0;
    }
    void onDestroy(win::WindowHandle, std::uint32_t, std::uintptr_t) override { ++destroyed; }
};

// Its behaviour does not matter; its address differs from MessageWindow's procedure, and that is
// what create compares.
std::intptr_t foreignProcedure(win::WindowHandle window, std::uint32_t message,
                               std::uintptr_t wParam, std::intptr_t lParam) {
    return win::defaultProcedure(window, message, wParam, lParam);
}

TEST(MessageWindow, RegistersItsClassOnceAndRoutesMessagesToItsObject) {
    EXPECT_EQ(std::u16string(MessageWindow::defaultClassName()), u"VextrelMessageWindow");
    EXPECT_EQ(win::OverlappedWindowStyle, 0x00CF0000u);
    RecordingWindow first;
    RecordingWindow second;
    first.create(nullptr, win::messageOnlyParent(), nullptr);
    // The second creation finds the class registered with the right procedure and must reuse it.
    second.create(nullptr, win::messageOnlyParent(), nullptr);
    ASSERT_NE(first.window(), nullptr);
    ASSERT_NE(second.window(), first.window());
    EXPECT_EQ(win::sendMessage(first.window(), 0x8123, 0, 0), 77);
    EXPECT_EQ(first.messages.back(), 0x8123u);
    // The second window may have recorded messages of its own creation, so only its last one is
    // checked.
    EXPECT_TRUE(second.messages.empty() || second.messages.back() != 0x8123u);
}

TEST(MessageWindow, ReplacesAClassOfTheSameNameWithAnotherProcedure) {
    const std::u16string name = u"VX_ForeignClass";
    win::WindowProcedure procedure = nullptr;
    // A registered class outlives the test, so when the test is repeated in one process the name
    // is already there and registering it again would fail.
    if (!win::classProcedure(win::executableModule(), name, procedure)) {
        ASSERT_TRUE(win::registerClass(win::executableModule(), name, &foreignProcedure, 0));
    }
    RecordingWindow window;
    window.create(nullptr, win::messageOnlyParent(), name.c_str());
    ASSERT_TRUE(win::classProcedure(win::executableModule(), name, procedure));
    EXPECT_NE(procedure, &foreignProcedure);
    EXPECT_EQ(win::sendMessage(window.window(), 0x8123, 0, 0), 77);
}

TEST(MessageWindow, TheWindowGoesWithItsObject) {
    auto window = std::make_unique<RecordingWindow>();
    window->create(nullptr, win::messageOnlyParent(), nullptr);
    // The handle is copied out before the object goes, to show that it no longer leads to the
    // handler: the answer is 0 and not 77.
    const win::WindowHandle handle = window->window();
    window.reset();
    EXPECT_EQ(win::sendMessage(handle, 0x8123, 0, 0), 0);
}

TEST(MessageWindow, WmDestroyEndsTheMessageLoopOfItsThread) {
    int exitCode = -1;
    int destroyed = 0;
    // Starts as a non-null dummy, so that the null at the end can only come from the assignment in
    // the thread.
    win::WindowHandle after = reinterpret_cast<win::WindowHandle>(1);
    // The window is created, closed and pumped in one thread, because its messages and the quit
    // message belong to the thread that made it.
    std::thread owner([&] {
        RecordingWindow window;
        window.create(nullptr, win::messageOnlyParent(), nullptr);
        // The handler leaves WM_CLOSE alone, so the default procedure destroys the window before
        // sendMessage returns. WM_DESTROY then calls the hook and posts the quit message that the
        // loop below finds.
        win::sendMessage(window.window(), win::WmClose, 0, 0);
        win::Message message;
        // getMessage returns 0 for the quit message and a negative number for an error; both end
        // the loop. The quit message carries the exit code in wParam.
        while (win::getMessage(message) > 0) {
            win::dispatchMessage(message);
        }
        exitCode = static_cast<int>(message.wParam);
        destroyed = window.destroyed;
        after = window.window();
    });
    owner.join();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(destroyed, 1);
    // The system destroyed the window first; the object does not destroy it again.
    EXPECT_EQ(after, nullptr);
}

TEST(MessageWindow, AWindowThatCannotBeMadeIsAnError) {
    RecordingWindow window;
    window.refuseCreation = true;
    // The text is compared because create throws the same type for a failed registration; this
    // proves that the window itself was refused.
    try {
        window.create(nullptr, win::messageOnlyParent(), nullptr);
        FAIL() << "created";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to create windows");
    }
    EXPECT_EQ(window.window(), nullptr);
}

} // namespace
} // namespace vx::sys::win32
