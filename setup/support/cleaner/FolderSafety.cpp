#include "setup/support/cleaner/FolderSafety.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/win32/CaseFold.h"
#include "setup/support/win32/PathText.h"

#include <cwctype>
#include <sstream>
#include <vector>

namespace vx::tk::cleaner {

namespace {

// Whether `inner` is `outer` or lies below it (both normalized and folded).
bool isWithin(const std::wstring& inner, const std::wstring& outer) {
    return inner == outer ||
           (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
            inner[outer.size()] == L'\\');
}

std::vector<std::wstring> protectedFolders() {
    const std::wstring windows = os::files::windowsFolder();
    const std::wstring drive = windows.substr(0, 2);
    return {windows,
            os::files::systemFolder(false),
            os::files::systemFolder(true),
            sys::joinPath(windows, L"inf"),
            sys::joinPath(windows, L"Installer"),
            drive + L"\\Program Files",
            drive + L"\\Program Files (x86)",
            drive + L"\\ProgramData",
            drive + L"\\Users",
            drive + L"\\Documents and Settings"};
}

constexpr std::uint32_t FolderAttribute = 0x10;

bool logNotDeleted(const char* what, const std::wstring& path, const sys::Logger::Logged& log) {
    std::ostringstream line;
    line << what << sys::wideText(path) << ": " << errorText(os::lastError());
    VX_LOG_AT(log, sys::Logger::Error) << line.str();
    return false;
}

// A junction or symbolic link is deleted itself and never entered: whoever could write to the
// folder may have pointed it at anything, and the clean-up runs with administrator rights.
bool deleteEntryLogged(const std::wstring& path, bool folder, bool link,
                       const sys::Logger::Logged& log) {
    if (!folder)
        return os::files::deleteFile(path) || logNotDeleted("not deleted: ", path, log);
    bool all = true;
    if (!link) {
        for (const os::files::Entry& entry : os::files::findEntries(path, L"*"))
            all =
                deleteEntryLogged(sys::joinPath(path, entry.name), entry.folder, entry.link, log) &&
                all;
    }
    if (!os::files::removeFolder(path))
        return logNotDeleted("folder not removed: ", path, log);
    return all;
}

} // namespace

std::wstring normalizedFolder(const std::wstring& path) {
    std::wstring text = path;
    while (!text.empty() && (text.front() == L'"' || text.front() == L' '))
        text.erase(text.begin());
    while (!text.empty() && (text.back() == L'"' || text.back() == L'\\' || text.back() == L'/' ||
                             text.back() == L' '))
        text.pop_back();
    // Only full paths: "C:\..." (a bare "C:" is the drive's root).
    if (text.size() < 2 || !std::iswalpha(static_cast<wint_t>(text[0])) || text[1] != L':')
        return {};
    if (text.size() == 2)
        return text;
    if (text[2] != L'\\' && text[2] != L'/')
        return {};
    std::wstring full;
    if (!os::files::fullPathName(text, full))
        return {};
    while (full.size() > 2 && full.back() == L'\\')
        full.pop_back();
    return full;
}

bool isProtectedFolder(const std::wstring& path) {
    const std::wstring folder = sys::foldCase(normalizedFolder(path));
    // What cannot be read as a full path, and a drive root, are never deleted.
    if (folder.size() <= 2)
        return true;
    for (const std::wstring& system : protectedFolders()) {
        if (isWithin(sys::foldCase(normalizedFolder(system)), folder))
            return true;
    }
    // Below the Windows folder only the clean-up's own driver-store packages are deleted, never
    // by a path from outside.
    return isWithin(folder, sys::foldCase(os::files::windowsFolder()));
}

bool isMakerFolder(const std::wstring& path) {
    if (isProtectedFolder(path))
        return false;
    const std::wstring folder = sys::foldCase(normalizedFolder(path));
    std::size_t start = 3;
    while (start < folder.size()) {
        const std::size_t end = std::min(folder.find(L'\\', start), folder.size());
        const std::wstring part = folder.substr(start, end - start);
        if (part.find(L"vextrel") != std::wstring::npos ||
            part.find(L"quorrin") != std::wstring::npos)
            return true;
        start = end + 1;
    }
    return false;
}

std::wstring programDataFolder() {
    return os::files::windowsFolder().substr(0, 2) + L"\\ProgramData\\Vextrel";
}

bool deleteFolderTreeLogged(const std::wstring& path, const sys::Logger::Logged& log) {
    if (path.empty() || !os::files::exists(path))
        return true;
    std::uint32_t bits = 0;
    if (!os::files::attributes(path, bits))
        return logNotDeleted("not deleted: ", path, log);
    return deleteEntryLogged(path, (bits & FolderAttribute) != 0,
                             (bits & os::files::AttributeReparsePoint) != 0, log);
}

} // namespace vx::tk::cleaner
