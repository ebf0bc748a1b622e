/*
 * Shows that a named flag carries a raise between two processes, in both directions, by running
 * the peer program with the same name. A raise stays pending until a wait consumes it, so neither
 * case has to order the raise and the wait.
 */
#include "core/sys/threads/NamedAutoLoweringFlag.h"
#include "os/Handle.h"
#include "os/Process.h"
#include "os/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace vx::sys {
namespace {

// Runs the peer program and answers its exit code, or -1 when it did not run to its end.
int runPeer(const std::string& mode, const std::string& name) {
    const os::OwnedHandle peer(os::process::startProcess(VX_NAMED_EVENT_PEER, {mode, name}));
    if (peer.get() == nullptr)
        return -1;
    std::uint32_t code = 0;
    // The exit code is read just when the wait answered 0, since && stops at the first failure.
    const bool ended = os::process::waitForProcess(peer.get(), 60000) == 0 &&
                       os::process::processExitCode(peer.get(), code);
    return ended ? static_cast<int>(code) : -1;
}

// The process id keeps concurrent runs apart, and equal arguments give the same name again within
// one run.
std::string uniqueName(const char* what) {
    return std::string("VxTest") + what + std::to_string(os::currentProcessId());
}

TEST(NamedEvent, ARaiseInAChildProcessWakesAWaiterInTheParent) {
    NamedAutoLoweringFlag flag(uniqueName("ChildRaises"), false);
    std::atomic<bool> woken{false};
    // The time is in microseconds, so this waits up to 60 s.
    std::thread waiter([&] { woken = flag.wait(60000000); });
    EXPECT_EQ(runPeer("raise", uniqueName("ChildRaises")), 0);
    waiter.join();
    EXPECT_TRUE(woken.load());
    EXPECT_FALSE(flag.wait(0)) << "the wake-up consumed the raise";
}

TEST(NamedEvent, ARaiseInTheParentWakesAWaiterInAChildProcess) {
    NamedAutoLoweringFlag flag(uniqueName("ParentRaises"), false);
    std::atomic<int> peerResult{-1};
    std::thread peer([&] { peerResult = runPeer("wait", uniqueName("ParentRaises")); });
    flag.raise();
    peer.join();
    EXPECT_EQ(peerResult.load(), 0);
}

} // namespace
} // namespace vx::sys
