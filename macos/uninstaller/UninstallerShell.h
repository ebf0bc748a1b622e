#pragma once
// The uninstaller bundle's executable: it only starts the script-application runtime, so that
// the script and interface in the bundle's resources run as an ordinary application.

#include "macos/uninstaller/ApplicationRuntime.h"

namespace vx::macos {

// Initialises the script runtime, then runs the application with the process's arguments;
// answers the application's result as the program's result.
int runUninstallerShell(IApplicationRuntime& runtime, int argumentCount, const char** arguments);

} // namespace vx::macos
