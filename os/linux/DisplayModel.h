#pragma once
// The modelled machine's display configuration and desktop windows, kept as text in the file
// "displays" of the system root so that a test can read what a run left behind.

#include "os/DisplayTesting.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vx::os::linux_backend {

struct DisplayModelState {
    std::vector<testing::ModelDisplayDevice> devices;
    // Devices whose stored settings wait for the commit, and the one that becomes primary then.
    std::vector<std::string> staged;
    std::string stagedPrimary;
    std::vector<testing::DisplayChangeCall> calls;
    std::vector<std::pair<std::string, std::int32_t>> results;
    int promptAnswer = 1;
    int promptCount = 0;
    int environmentBroadcasts = 0;
    bool privilegeHeld = true;
    bool privilegeEnabled = false;
    std::uint32_t restartError = 0;
    std::vector<testing::RestartCall> restarts;
    std::vector<testing::ModelDesktopWindow> windows;
    std::vector<std::pair<std::size_t, std::uint32_t>> placements;
};

// Tab-separated lines; unknown or malformed lines are skipped, so any text gives some state.
DisplayModelState parseDisplayModel(const std::string& text);
std::string formatDisplayModel(const DisplayModelState& state);

// The state of the current system root, read and written under one process-wide lock.
class DisplayModelAccess {
public:
    DisplayModelAccess();
    ~DisplayModelAccess();
    DisplayModelAccess(const DisplayModelAccess&) = delete;
    DisplayModelAccess& operator=(const DisplayModelAccess&) = delete;

    DisplayModelState& state() { return state_; }
    // Written back when the access ends.
    void changed() { changed_ = true; }

private:
    DisplayModelState state_;
    bool changed_ = false;
};

} // namespace vx::os::linux_backend
