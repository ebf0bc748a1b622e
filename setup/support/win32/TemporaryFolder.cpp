/*
 * Makes temporary folders and files, marks them for deletion at the restart and deletes folder
 * trees. TemporaryFolder ties this to an object's lifetime: create takes over a folder from
 * createTemporaryFolder, and the destructor removes it through deleteFolderTree.
 */
#include "setup/support/win32/TemporaryFolder.h"

#include "core/sys/logger/Logged.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "setup/support/cleaner/FolderSafety.h"
#include "setup/support/win32/PathText.h"

#include <cwchar>

namespace vx::sys::win32 {

namespace {

const Logger::Logged& temporaryLog() {
    static const Logger::Logged log("TemporaryFolder");
    return log;
}

// GetTempFileNameW's name for a given number: the prefix, the number in hexadecimal, ".TMP".
std::wstring temporaryName(const std::wstring& folder, unsigned number) {
    // Room for seven digits and the terminator; the caller stops at 0xFFFF, which needs four.
    // Number 26 gives VX1A.TMP.
    wchar_t digits[8] = {};
    std::swprintf(digits, 8, L"%X", number);
    return joinPath(folder, std::wstring(L"VX") + digits + L".TMP");
}

} // namespace

bool createTemporaryFolder(std::wstring& path) {
    std::wstring temporary;
    if (!os::files::temporaryFolder(temporary))
        return false;
    for (unsigned number = 2; number <= 0xFFFF; ++number) {
        const std::wstring candidate = temporaryName(temporary, number);
        // A link counts as taken: whoever made it chose where it leads.
        if (os::files::exists(candidate))
            continue;
        if (!os::files::createFolder(candidate))
            return false;
        // The mark is just a second chance at cleaning up, so failing to set it is logged and the
        // folder is still handed out.
        if (!os::files::deleteAtRestart(candidate))
            VX_LOG_AT(temporaryLog(), Logger::Warn)
                << "the temporary folder is not marked to go at the restart: err="
                << os::lastError();
        path = candidate + L"\\";
        return true;
    }
    // Reached when all 65534 names from VX2.TMP to VXFFFF.TMP are taken; no call has failed then,
    // so the error is set here.
    os::setLastError(os::ErrorFileExists);
    return false;
}

bool makeTempFileName(const std::wstring& folder, const std::wstring& prefix, std::wstring& path) {
    if (!os::files::makeTempFileName(folder, prefix, path))
        return false;
    if (!os::files::deleteAtRestart(path))
        VX_LOG_AT(temporaryLog(), Logger::Warn)
            << "the temporary file is not marked to go at the restart: err=" << os::lastError();
    return true;
}

bool deleteFolderTree(const std::wstring& path) {
    if (path.size() < 2 || !os::files::isFolder(path))
        return false;
    std::wstring folder = path;
    // Paths from createTemporaryFolder end in a backslash, and the cleaner is given the folder
    // without it.
    if (folder.back() == L'\\')
        folder.pop_back();
    return tk::cleaner::deleteFolderTreeLogged(folder, temporaryLog());
}

TemporaryFolder::~TemporaryFolder() {
    // A folder that is already gone is no failure and is not logged.
    if (!path_.empty() && os::files::exists(path_) && !deleteFolderTree(path_))
        VX_LOG_AT(temporaryLog(), Logger::Error) << "the temporary folder was not deleted whole";
    path_.clear();
}

bool TemporaryFolder::create() {
    std::wstring made;
    // The new folder is made first, so a failure leaves the old one in place and still owned.
    if (!createTemporaryFolder(made))
        return false;
    // The result is dropped: whatever could not be deleted of the old folder is no longer tracked
    // by this object.
    if (!path_.empty())
        deleteFolderTree(path_);
    path_ = made;
    return true;
}

} // namespace vx::sys::win32
