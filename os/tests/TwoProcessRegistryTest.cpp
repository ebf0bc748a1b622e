/*
 * Runs a helper program as a second process on the same registry root, to check that values
 * written by one side are read by the other and that a write there fires a notification here. The
 * child's findings come back as its exit code, which the fixture waits for, so each child has
 * ended before the test goes on. The last test checks the process functions themselves.
 */
#include "os/Process.h"
#include "os/tests/RegistryFixture.h"

#include <condition_variable>
#include <mutex>

namespace vx::os::tests {
namespace {

using namespace registry;

class TwoProcessRegistryTest : public RegistryTest {
protected:
    std::uint32_t runChild(const std::vector<std::string>& arguments) {
        // The root path goes first, with "-" in place of an empty one, followed by the command and
        // its operands.
        std::vector<std::string> all = {root_->path().empty() ? "-" : root_->path()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        process::Process child = process::startProcess(siblingProgram("os_registry_child"), all);
        EXPECT_NE(child, nullptr);
        if (child == nullptr)
            return 0xFFFF;
        EXPECT_EQ(process::waitForProcess(child, 60000), 0u);
        std::uint32_t code = 0xFFFF;
        EXPECT_TRUE(process::processExitCode(child, code));
        closeHandle(child);
        return code;
    }
};

TEST_F(TwoProcessRegistryTest, EachProcessSeesTheOthersWrites) {
    EXPECT_EQ(runChild({"write", base() + "\\Shared", "FromChild", "child text"}), 0u);
    Key key = nullptr;
    ASSERT_EQ(openKey(hiveKey(Hive::CurrentUser), base() + "\\Shared", KeyAllAccess, key), 0u);
    char data[64] = {};
    std::uint32_t size = sizeof data;
    ASSERT_EQ(queryValue(key, "FromChild", nullptr, data, &size), 0u);
    EXPECT_STREQ(data, "child text");

    // The size is in bytes and includes the terminator: 11 characters and 1.
    ASSERT_EQ(setValue(key, "FromParent", RegSz, "parent text", 12), 0u);
    EXPECT_EQ(runChild({"expect", base() + "\\Shared", "FromParent", "parent text"}), 0u);
    // The mismatch must give 1, which shows that the 0 before it came from a real comparison.
    EXPECT_EQ(runChild({"expect", base() + "\\Shared", "FromParent", "other text"}), 1u);
    closeKey(key);
}

TEST_F(TwoProcessRegistryTest, NotificationFiresForTheOtherProcessWrite) {
    Key key = create("Watched");
    std::mutex lock;
    std::condition_variable changed;
    bool fired = false;
    ASSERT_EQ(notifyChange(key, false, NotifyLastSet,
                           [&] {
                               // The flag changes under the waiter's lock, so a change cannot slip
                               // in between its check of the flag and its sleep.
                               std::lock_guard guard(lock);
                               fired = true;
                               changed.notify_all();
                           }),
              0u);
    EXPECT_EQ(runChild({"write", base() + "\\Watched", "Value", "text"}), 0u);
    {
        std::unique_lock guard(lock);
        // The callback may have run while the child was being waited for; the predicate then ends
        // this wait at once.
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return fired; }));
    }
    closeKey(key);
}

TEST(Process, ReportsTheExitCodeAndAMissingProgram) {
    process::Process child = process::startProcess(siblingProgram("os_registry_child"),
                                                   {"-", "bad-command", "", "", ""});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(process::waitForProcess(child, Infinite), 0u);
    // Starts at 0 so that the expected 2 can only come from the call below.
    std::uint32_t code = 0;
    EXPECT_TRUE(process::processExitCode(child, code));
    EXPECT_EQ(code, 2u);
    closeHandle(child);
    EXPECT_EQ(process::startProcess(siblingProgram("no_such_program"), {}), nullptr);
}

} // namespace
} // namespace vx::os::tests
