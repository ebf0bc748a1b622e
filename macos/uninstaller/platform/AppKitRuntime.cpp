#include "macos/uninstaller/platform/AppKitRuntime.h"

// The two framework entries the shell calls, declared with the C linkage of the frameworks.
extern "C" void ASKInitialize();
extern "C" int NSApplicationMain(int argc, const char** argv);

namespace vx::macos {

void AppKitRuntime::initializeScriptRuntime() {
    ASKInitialize();
}

int AppKitRuntime::runApplication(int argumentCount, const char** arguments) {
    return NSApplicationMain(argumentCount, arguments);
}

} // namespace vx::macos
