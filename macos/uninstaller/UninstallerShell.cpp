#include "macos/uninstaller/UninstallerShell.h"

namespace vx::macos {

int runUninstallerShell(IApplicationRuntime& runtime, int argumentCount, const char** arguments) {
    // The runtime must be ready before the main interface, which holds the script, is loaded.
    runtime.initializeScriptRuntime();
    return runtime.runApplication(argumentCount, arguments);
}

} // namespace vx::macos
