// The executable of the uninstaller's application bundle.

#include "macos/uninstaller/UninstallerShell.h"
#include "macos/uninstaller/platform/AppKitRuntime.h"

int main(int argc, const char** argv) {
    vx::macos::AppKitRuntime runtime;
    return vx::macos::runUninstallerShell(runtime, argc, argv);
}
