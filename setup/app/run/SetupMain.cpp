// Setup: installs the maker's display software and says how it went in its exit code.

#include "core/sys/logger/LogSystem.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "os/DynamicLibrary.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Process.h"
#include "setup/app/files/SetupFiles.h"
#include "setup/app/payload/ModuleResources.h"
#include "setup/app/run/LogCopy.h"
#include "setup/app/run/SetupEnvironment.h"
#include "setup/app/run/SetupRun.h"
#include "setup/support/win32/PathText.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

int main() {
    using namespace vx;
    // Setup runs elevated from wherever it was downloaded to: no library beside it or in the
    // current folder may be loaded in place of the system's. What it imports at start are the
    // libraries Windows maps from the system folder alone; every other one is bound at its first
    // call, after this line (the link makes sure of both).
    const bool searchLimited = os::limitLibrarySearchToSystemFolder();
    // The process log's name differs per run, so that runs side by side keep their own files.
    std::minstd_rand random(
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto number =
        static_cast<std::uint32_t>(std::uniform_int_distribution<int>(0, 0xFFFF)(random));
    char name[8];
    std::snprintf(name, sizeof name, "VXS%04X", static_cast<unsigned>(number));
    // Setup runs elevated: its log is written in a folder of its own that only the administrators
    // reach, not in the user's temporary folder, where a link or a file planted under the log's
    // name would take the elevated writes. The user finds a copy there when Setup ends. Without
    // such a folder there is no log file rather than one the user could redirect.
    std::wstring logFolder;
    const bool ownFolder = tk::installer::createPrivateFolder(L"VXS", logFolder);
    sys::Logger::initialise(name, 6, ownFolder ? sys::Logger::UseDebugDirectory : 0,
                            ownFolder ? sys::toNarrow(logFolder) : std::string());
    static const sys::Logger::Logged log("Setup");
    if (!searchLimited)
        VX_LOG_AT(log, sys::Logger::Warn)
            << "the library search is not limited to the system folder: err=" << os::lastError();
    const std::wstring processLog =
        ownFolder ? sys::joinPath(logFolder, sys::toWide(name) + L".log") : std::wstring();
    // The folder's copy goes at the next restart, the file before its folder.
    if (ownFolder &&
        (!os::files::deleteAtRestart(processLog) || !os::files::deleteAtRestart(logFolder)))
        VX_LOG_AT(log, sys::Logger::Warn) << "the log's folder " << sys::wideText(logFolder)
                                          << " stays after a restart: err=" << os::lastError();

    // The text as Windows passed it: joining the runtime's split arguments again would lose the
    // quotes around a path with blanks.
    const std::string arguments = os::process::ownArguments();
    app::setupInstall::SystemSetupEnvironment environment;
    const app::setupInstall::ModuleResources resources;
    const int result = app::setupInstall::runSetup(environment, resources, arguments);
    if (ownFolder) {
        VX_LOG_AT(log, sys::Logger::Info) << "exit code " << result;
        const std::wstring copy =
            app::setupInstall::copyLogToTemporaryFolderFrom(processLog, L"VXS", L"log", number);
        if (!copy.empty())
            VX_LOG_AT(log, sys::Logger::Info) << "the log is copied to " << sys::wideText(copy);
    }
    return result;
}
