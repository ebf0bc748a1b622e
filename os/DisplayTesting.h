#pragma once
// Test hooks of the display configuration model (os/DisplayConfig.h). Only tests include this
// header. Where the backend uses the system's own displays every hook answers false or nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::testing {

struct ModelDisplaySettings {
    bool present = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t frequency = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct ModelDisplayMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t frequency = 0;
};

// One display device (an adapter output) in enumeration order.
struct ModelDisplayDevice {
    std::string name; // "\\.\DISPLAY1"
    std::string description;
    std::string id;
    std::string key;
    std::uint32_t stateFlags = 0;
    std::vector<ModelDisplayMode> modes;
    ModelDisplaySettings current;
    ModelDisplaySettings registry;
};

bool setModelDisplays(const std::vector<ModelDisplayDevice>& devices);
std::vector<ModelDisplayDevice> modelDisplays();

// One change-settings call as it was made, with its result.
struct DisplayChangeCall {
    std::string deviceName; // empty: no device (the commit)
    bool hasMode = false;
    std::uint32_t fields = 0;
    ModelDisplaySettings settings;
    std::uint32_t flags = 0;
    std::int32_t result = 0;
};
std::vector<DisplayChangeCall> displayChangeCalls();
// The result the calls for that device (empty: the commit) give from now on, instead of
// applying; 0 lets them apply again.
bool setDisplayChangeResult(const std::string& deviceName, std::int32_t result);

// What the restart prompt answers (-1 a failure) and how often it was shown.
bool setPromptRebootAnswer(int answer);
int promptRebootCount();

// How often the environment change was broadcast.
int environmentBroadcastCount();

// Whether the process's user holds the shutdown privilege (by default it does).
bool setShutdownPrivilegeHeld(bool held);
bool shutdownPrivilegeEnabled();
// Makes the restart call fail with the error (0 lets it succeed).
bool failRestart(std::uint32_t error);
struct RestartCall {
    std::uint32_t timeoutSeconds = 0;
    bool forceApplicationsClosed = false;
};
std::vector<RestartCall> restartCalls();

// The desktop's top-level windows of other programs, in the system's order.
struct ModelDesktopWindow {
    bool visible = true;
    std::uint32_t showCmd = 1;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    // Makes reading its placement fail.
    bool placementUnreadable = false;
};
bool setModelDesktopWindows(const std::vector<ModelDesktopWindow>& windows);
std::vector<ModelDesktopWindow> modelDesktopWindows();
// The show commands of every placement set, window index and command, in order.
std::vector<std::pair<std::size_t, std::uint32_t>> windowPlacementsSet();

} // namespace vx::os::testing
