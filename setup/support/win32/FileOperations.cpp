/*
 * Wraps the file calls of the os layer, logs the outcome of copies, moves and deletions, and
 * searches folders to a limited depth. replaceFileInUse is the one operation of several steps: it
 * renames the present file, schedules its deletion and brings the new one in through
 * copyFileLogged, undoing the rename if that fails. findFiles calls itself for each subfolder with
 * one level less to go.
 */
#include "setup/support/win32/FileOperations.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "setup/support/win32/PathText.h"

namespace vx::sys::win32 {

bool getTempPath(std::wstring& path) {
    return os::files::temporaryFolder(path);
}

bool getFullPathName(const std::wstring& path, std::wstring& full) {
    return os::files::fullPathName(path, full);
}

bool copyFileLogged(const std::wstring& source, const std::wstring& destination,
                    const Logger::Logged& log) {
    if (!os::files::copyFile(source, destination, false)) {
        VX_LOG_AT(log, Logger::Error)
            << "copying " << toNarrow(source) << " to " << toNarrow(destination)
            << " failed: err=" << os::lastError();
        return false;
    }
    VX_LOG_AT(log, Logger::Info) << "copied " << toNarrow(source) << " to "
                                 << toNarrow(destination);
    return true;
}

// Returns nothing: a failure shows in the log alone, so a caller that needs the file gone must
// check for itself.
void deleteFileLogged(const std::wstring& file, const Logger::Logged& log) {
    if (!os::files::deleteFile(file)) {
        VX_LOG_AT(log, Logger::Error)
            << "deleting " << toNarrow(file) << " failed: err=" << os::lastError();
        return;
    }
    VX_LOG_AT(log, Logger::Info) << "deleted " << toNarrow(file);
}

bool replaceFileInUse(const std::wstring& source, const std::wstring& folder,
                      const std::wstring& name, const std::wstring& extension,
                      const Logger::Logged& log) {
    const std::wstring current = joinPath(folder, name + L"." + extension);
    // With folder C:\D, name "drv" and extension "sys", current is C:\D\drv.sys and moved is
    // something like C:\D\drv3FA0.sys. Both lie in one folder, so the move is a plain rename,
    // which Windows allows for a loaded image that it would not let a copy overwrite.
    const std::wstring moved = makeUniqueFilePath(folder, name, extension);
    if (!os::files::moveFile(current, moved)) {
        VX_LOG_AT(log, Logger::Error) << "moving " << toNarrow(current) << " to " << toNarrow(moved)
                                      << " failed: err=" << os::lastError();
        return false;
    }
    VX_LOG_AT(log, Logger::Info) << "moved " << toNarrow(current) << " to " << toNarrow(moved);
    if (os::files::deleteAtRestart(moved))
        VX_LOG_AT(log, Logger::Info) << toNarrow(moved) << " goes at the next restart";
    else
        VX_LOG_AT(log, Logger::Error)
            << "scheduling the deletion of " << toNarrow(moved)
            << " failed: err=" << os::lastError() << "; it stays after the restart";
    if (copyFileLogged(source, current, log))
        return true;
    // The boot loader must find a file under the current name: the old one goes back.
    if (os::files::moveFile(moved, current))
        VX_LOG_AT(log, Logger::Info)
            << "moved " << toNarrow(moved) << " back to " << toNarrow(current);
    else
        VX_LOG_AT(log, Logger::Error) << "moving " << toNarrow(moved) << " back to "
                                      << toNarrow(current) << " failed: err=" << os::lastError();
    return false;
}

std::vector<std::wstring> findFiles(const std::wstring& folder, const std::wstring& pattern,
                                    int depth, bool directories) {
    std::vector<std::wstring> results;
    for (const os::files::Entry& entry : os::files::findEntries(folder, pattern))
        if (entry.folder == directories)
            results.push_back(joinPath(folder, entry.name));
    // Depth 0 searches the folder alone, depth 2 also its subfolders and theirs; a negative depth
    // acts as 0.
    if (depth > 0) {
        // Subfolders are listed by "*" and not by the caller's pattern: a search for *.inf must
        // still enter a folder named "drivers". The depth of 0 keeps this inner call from
        // recursing.
        for (const std::wstring& subfolder : findFiles(folder, L"*", 0, true)) {
            const std::vector<std::wstring> deeper =
                findFiles(subfolder, pattern, depth - 1, directories);
            results.insert(results.end(), deeper.begin(), deeper.end());
        }
    }
    return results;
}

std::vector<std::wstring> findFiles(const std::wstring& folder, const std::wstring& pattern,
                                    int depth) {
    return findFiles(folder, pattern, depth, false);
}

} // namespace vx::sys::win32
