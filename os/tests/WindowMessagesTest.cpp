/*
 * Checks how window messages are posted, peeked and dispatched, and which windows can be found by
 * class name. Windows are created from classes registered here with a shared procedure that
 * records the test message, and each is destroyed before its class is unregistered. Tests that
 * peek empty the thread's queue first, so that what they see next is their own.
 */
#include "os/Error.h"
#include "os/Window.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::os::window {
namespace {

std::vector<Message> dispatched;

std::intptr_t recordingProcedure(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam) {
    // Creating and destroying a window sends messages here too; recording just the posted one
    // keeps the count exact. All of them still get the default handling, which window creation
    // depends on.
    if (message == 0x8001)
        dispatched.push_back(Message{window, message, wParam, lParam});
    return defaultProcedure(window, message, wParam, lParam);
}

TEST(WindowMessages, APostedMessageIsPeekedOnceAndDispatchedToItsWindow) {
    const std::u16string className = u"VxPeekTestClass";
    ASSERT_TRUE(registerClass(executableModule(), className, &recordingProcedure, 0));
    const WindowHandle window =
        createWindow(executableModule(), className, u"", 0, messageOnlyParent(), nullptr);
    ASSERT_NE(window, nullptr);
    Message message;
    // Takes out whatever is already queued, so that the next peek can only return the message
    // posted below.
    while (peekMessage(message)) {
    }
    ASSERT_TRUE(postMessage(window, 0x8001, 7, 9));
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.message, 0x8001u);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(message.lParam, 9);
    // The first peek removed the message, so the queue is empty again.
    EXPECT_FALSE(peekMessage(message));
    // Peeking does not call the window procedure. Dispatching does, and returns after it has run,
    // so the record can be checked at once.
    dispatchMessage(Message{window, 0x8001, 7, 9});
    EXPECT_EQ(dispatched.size(), 1u);
    destroyWindow(window);
    unregisterClass(executableModule(), className);
}

TEST(WindowMessages, AProgramsMainWindowIsFoundByItsClassAndAMessageOnlyWindowIsNot) {
    const std::u16string mainClass = u"VxFindTestMain";
    const std::u16string hiddenClass = u"VxFindTestMessageOnly";
    ASSERT_TRUE(registerClass(executableModule(), mainClass, &recordingProcedure, 0));
    ASSERT_TRUE(registerClass(executableModule(), hiddenClass, &recordingProcedure, 0));
    const WindowHandle main = createWindow(executableModule(), mainClass, u"", 0, nullptr, nullptr);
    if (main == nullptr) {
        unregisterClass(executableModule(), mainClass);
        unregisterClass(executableModule(), hiddenClass);
        // Wine without a display, for one, refuses top-level windows.
        GTEST_SKIP() << "this desktop cannot hold a top-level window (error " << lastError() << ")";
    }
    // The message-only parent is what keeps this window out of the search by class, although its
    // class is registered like the other one.
    const WindowHandle hidden =
        createWindow(executableModule(), hiddenClass, u"", 0, messageOnlyParent(), nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(findWindow(mainClass), main);
    EXPECT_EQ(findWindow(hiddenClass), nullptr);
    destroyWindow(main);
    EXPECT_EQ(findWindow(mainClass), nullptr);
    destroyWindow(hidden);
    unregisterClass(executableModule(), mainClass);
    unregisterClass(executableModule(), hiddenClass);
}

TEST(WindowMessages, PostingToAWindowThatDoesNotExistFails) {
    Message message;
    while (peekMessage(message)) {
    }
    EXPECT_FALSE(postMessage(reinterpret_cast<WindowHandle>(0x7654), 0x8001, 0, 0));
    // 1400 is the Win32 error for an invalid window handle.
    EXPECT_EQ(lastError(), 1400u);
}

} // namespace
} // namespace vx::os::window
