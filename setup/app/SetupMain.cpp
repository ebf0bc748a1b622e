// Setup: installs the maker's display software and says how it went in its exit code.

#include "core/sys/logger/LogSystem.h"
#include "core/sys/logger/Logged.h"
#include "os/DynamicLibrary.h"
#include "os/Error.h"
#include "os/Process.h"
#include "setup/app/ModuleResources.h"
#include "setup/app/SetupEnvironment.h"
#include "setup/app/SetupRun.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

int main() {
    using namespace vx;
    // Setup runs elevated from wherever it was downloaded to: no library beside it or in the
    // current folder may be loaded in place of the system's.
    const bool searchLimited = os::limitLibrarySearchToSystemFolder();
    // The process log's name differs per run, so that runs side by side keep their own files.
    std::minstd_rand random(
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char name[8];
    std::snprintf(name, sizeof name, "VXS%04X",
                  static_cast<unsigned>(std::uniform_int_distribution<int>(0, 0xFFFF)(random)));
    sys::Logger::initialise(name, 6, 1, true);
    if (!searchLimited) {
        static const sys::Logger::Logged log("Setup");
        VX_LOG_AT(log, sys::Logger::Warn)
            << "the library search is not limited to the system folder: err=" << os::lastError();
    }

    // The text as Windows passed it: joining the runtime's split arguments again would lose the
    // quotes around a path with blanks.
    const std::string arguments = os::process::ownArguments();
    app::setupInstall::SystemSetupEnvironment environment;
    const app::setupInstall::ModuleResources resources;
    return app::setupInstall::runSetup(environment, resources, arguments);
}
