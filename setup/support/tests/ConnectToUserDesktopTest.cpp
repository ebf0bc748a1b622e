/*
 * Checks which desktop the calling thread ends up on while a ConnectToUserDesktop is alive, and
 * that destroying the object undoes the move. A table pairs an input desktop and a set of denied
 * desktops with the expected result. Each row resets the shared security model before setting it
 * up, so no denial carries over into the next row.
 */
#include "setup/support/win32/ConnectToUserDesktop.h"

#include "os/Sessions.h"
#include "os/Testing.h"
#include "os/Thread.h"
#include "os/tests/SecurityModelFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::sys::win32 {
namespace {

std::string threadDesktopName() {
    return getUserObjectName(os::sessions::threadDesktop(os::currentThreadId()));
}

using ConnectToUserDesktopTest = os::tests::SecurityModelTest;

// The desktop that receives input first, then Winlogon, Default and Screen-saver; with none of
// them the thread stays where it was. Each scope gives the thread its desktop back.
TEST_F(ConnectToUserDesktopTest, TheInputDesktopComesFirstThenTheFallbacksInTurn) {
    // A null attached means no switch took place. The thread is then still on Default, the same
    // name the third row expects after a real switch, so isSwitched() is what tells these two
    // outcomes apart.
    const struct {
        const char* input;
        std::vector<std::string> denied;
        const char* attached;
    } cases[] = {
        {"Winlogon", {}, "Winlogon"},
        {"", {}, "Winlogon"},
        {"", {"Winlogon"}, "Default"},
        {"", {"Winlogon", "Default"}, "Screen-saver"},
        {"", {"Winlogon", "Default", "Screen-saver"}, nullptr},
    };
    const Logger::Logged logger("ConnectToUserDesktopTest");
    for (const auto& item : cases) {
        os::testing::resetSecurityModel();
        ASSERT_TRUE(os::testing::setInputDesktop(item.input));
        for (const std::string& name : item.denied)
            ASSERT_TRUE(os::testing::denyDesktop(name));
        {
            // The inner block ends this object's life before the last check reads the desktop name
            // again.
            const ConnectToUserDesktop connection(&logger);
            EXPECT_EQ(connection.isSwitched(), item.attached != nullptr) << item.input;
            EXPECT_EQ(threadDesktopName(), item.attached != nullptr ? item.attached : "Default")
                << item.denied.size();
        }
        EXPECT_EQ(threadDesktopName(), "Default") << item.denied.size();
    }
}

} // namespace
} // namespace vx::sys::win32
