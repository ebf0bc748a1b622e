/*
 * Looks for traces of the older software: files in the system folders, a driver package, leftover
 * files of the core software and its service. The functions only read, and the clean-up sequence
 * asks them before it decides to remove anything. Their failures differ: a folder that cannot be
 * listed raises an exception, which the caller must handle, whereas a service that cannot be
 * opened is reported as not installed.
 */
#include "setup/support/cleaner/CleanupTraces.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "os/Environment.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Services.h"
#include "setup/support/cleaner/CleanerConfiguration.h"
#include "setup/support/cleaner/VxSetupApi.h"
#include "setup/support/win32/PathText.h"
#include "setup/support/win32/SystemFacts.h"
#include "setup/support/win32/service/ServiceController.h"

#include <stdexcept>
#include <vector>

namespace vx::tk::cleaner {

namespace {

constexpr std::uint32_t TracesNoMoreFiles = 18;
// Deeper than any installation folder; a deeper tree is no leftover of ours.
constexpr int MaxFolderDepth = 64;

// Searches depth first and stops at the first match. Names are compared exactly, letter case
// included, and a folder of that name counts as well as a file.
bool tracesFindIn(const std::wstring& folder, const std::wstring& name, int depth) {
    const std::vector<os::files::Entry> entries = os::files::findEntries(folder, L"*");
    if (entries.empty()) {
        // An empty list can mean an empty folder or a failed listing, and only the last error
        // tells them apart. It must be read before another system call replaces it.
        const std::uint32_t error = os::lastError();
        if (error != os::ErrorFileNotFound && error != TracesNoMoreFiles)
            throw std::runtime_error("Unable to list the folder " + sys::toNarrow(folder) +
                                     ": error " + std::to_string(error));
        return false;
    }
    for (const os::files::Entry& entry : entries) {
        if (entry.name == name)
            return true;
        // A link leads out of the folder, to whatever its maker chose.
        if (entry.folder && !entry.link && depth < MaxFolderDepth &&
            tracesFindIn(sys::joinPath(folder, entry.name), name, depth + 1))
            return true;
    }
    return false;
}

} // namespace

bool isInSystemFolders(const std::wstring& fileName) {
    std::vector<std::wstring> folders = {sys::win32::getSystemDirectory(false),
                                         sys::win32::getSystemDirectory(true)};
    std::wstring windows;
    // Sysnative is visible only to a 32-bit process on 64-bit Windows, where it leads past the
    // redirection to the real System32. Elsewhere the path does not exist and the lookup simply
    // fails.
    if (os::environmentVariable(L"windir", windows) && !windows.empty() && windows.size() < 260)
        folders.push_back(windows + L"\\Sysnative");
    for (const std::wstring& folder : folders) {
        if (!folder.empty() && os::files::exists(sys::joinPath(folder, fileName)))
            return true;
    }
    return false;
}

// Returns the first matching package only; empty means that none was found. Both callers guard the
// call against exceptions.
std::wstring findCoreDriverPackage() {
    const VxSetupApi setupApi(sys::PackedVersion(), "Setup");
    std::vector<wchar_t> infList;
    setupApi.getInfFileList(infList);
    std::vector<std::wstring> selected;
    setupApi.findInfs(infList, config::AdapterClass, false, {}, L"Vextrel", selected);
    return selected.empty() ? std::wstring() : selected.front();
}

std::wstring coreSoftwareFolder() {
    std::wstring programFiles;
    // ProgramW6432 comes first because in a 32-bit process ProgramFiles names the x86 folder. An
    // unset or empty variable falls through to the next, and the fixed path is used only when both
    // fail.
    if (!(os::environmentVariable(L"ProgramW6432", programFiles) && !programFiles.empty()) &&
        !(os::environmentVariable(L"ProgramFiles", programFiles) && !programFiles.empty()))
        programFiles = L"C:\\Program Files";
    return sys::joinPath(programFiles, L"Vextrel Core Software");
}

// A missing folder is an ordinary "no". Each file name starts a new walk through the tree, and an
// unlistable folder met on the way ends the whole search with an exception.
bool hasCoreSoftwareFiles(const std::wstring& folder) {
    if (!os::files::isFolder(folder))
        return false;
    for (const wchar_t* name : CoreLeftoverFiles) {
        if (tracesFindIn(folder, name, 0))
            return true;
    }
    return false;
}

// Unlike openIfInstalled in the service clean-up, this does not tell an absent service from one
// that refuses to open: both give false and a debug message.
bool isServiceInstalled() {
    try {
        return sys::win32::service::openServiceController(OldServiceName,
                                                          os::service::ServiceAllAccess) != nullptr;
    } catch (const std::exception& failure) {
        static const sys::Logger::Logged log("RedstoneEnvCleanup");
        VX_LOG_AT(log, sys::Logger::Debug)
            << "the service " << OldServiceName << " cannot be opened: " << failure.what();
        return false;
    }
}

} // namespace vx::tk::cleaner
