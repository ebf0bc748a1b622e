#pragma once
// What the uninstaller's application shell needs of the platform: the script-application
// runtime and the application's event loop.

namespace vx::macos {

class IApplicationRuntime {
public:
    virtual ~IApplicationRuntime() = default;
    // Prepares the script runtime for the application (AppleScriptKit's ASKInitialize).
    virtual void initializeScriptRuntime() = 0;
    // Loads the bundle's main interface and runs the event loop until the application ends
    // (AppKit's NSApplicationMain); answers its result.
    virtual int runApplication(int argumentCount, const char** arguments) = 0;
};

} // namespace vx::macos
