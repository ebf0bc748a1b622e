/*
 * Deletes old system files by name or wildcard, looking for each configured name in the system
 * folder and in SysWOW64. A match passes up to three stages: the maker check where it is asked
 * for, the version limit, and the deletion, which falls back on a rename and the next restart. A
 * file that fails a stage is logged and the loop goes on; callers get no result. A 32-bit process
 * reaches the native system folder only with redirection off, as cleanAll arranges.
 */
#include "setup/support/cleaner/Cleaner.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Uuid.h"
#include "setup/support/cleaner/CleanerConfiguration.h"
#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/win32/PathText.h"

#include <cctype>

namespace vx::tk::cleaner {

namespace {

constexpr std::uint32_t NazocoSize = 40960;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, of a new identifier.
std::wstring newBracedGuid() {
    std::uint8_t bytes[16] = {};
    os::uuid::create(bytes);
    std::wstring text = L"{";
    // toupper is undefined for negative values, which a plain char can have, hence the cast to
    // unsigned char.
    for (const char c : os::uuid::toString(bytes))
        text.push_back(static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c))));
    return text + L"}";
}

} // namespace

// Name and size are tried first, so that file needs no version resource. The texts must match in
// full, including case: "Vextrel Corp" without the full stop is not the maker's. An empty text
// matches nothing.
bool isMakerFile(const std::wstring& path, const std::wstring& fileName, std::uint32_t size,
                 const sys::Logger::Logged& log) {
    if (fileName == L"nazoco.dll" && size == NazocoSize)
        return true;
    const std::wstring company = fileVersionString(path, L"CompanyName", log);
    for (const wchar_t* maker : config::MakerCompanyNames) {
        if (!company.empty() && company == maker)
            return true;
    }
    const std::wstring product = fileVersionString(path, L"ProductName", log);
    for (const wchar_t* maker : config::MakerProductNames) {
        if (!product.empty() && product == maker)
            return true;
    }
    return false;
}

void deleteOldFiles(const std::wstring& pattern, bool checkMaker, sys::PackedVersion maximum,
                    const sys::Logger::Logged& log) {
    const std::size_t slash = pattern.rfind(L'\\');
    // A pattern without a folder deletes nothing, not even in the current directory.
    if (slash == std::wstring::npos)
        return;
    const std::wstring folder = pattern.substr(0, slash);
    for (const os::files::Entry& entry :
         os::files::findEntries(folder, pattern.substr(slash + 1))) {
        if (entry.folder)
            continue;
        const std::wstring path = folder + L"\\" + entry.name;
        if (checkMaker &&
            !isMakerFile(path, entry.name, static_cast<std::uint32_t>(entry.size), log)) {
            VX_LOG_AT(log, sys::Logger::Debug) << sys::wideText(path) << " is not ours: kept";
            continue;
        }
        sys::PackedVersion productVersion;
        // A missing or unreadable product version becomes zero, the lowest there is.
        if (!sys::parseVersionQuad(fileVersionString(path, L"ProductVersion", log), productVersion))
            productVersion = sys::PackedVersion();
        const sys::PackedVersion nameVersion = versionBetween(path, L'_', L'.');
        const sys::PackedVersion version =
            nameVersion != sys::PackedVersion() ? nameVersion : productVersion;
        // A file exactly at the maximum is deleted, and so is one with no version at all, since
        // zero is not above any maximum.
        if (version > maximum) {
            VX_LOG_AT(log, sys::Logger::Debug)
                << sys::wideText(path) << " " << version << " is newer than " << maximum;
            continue;
        }
        if (os::files::deleteFile(path)) {
            VX_LOG_AT(log, sys::Logger::Debug) << sys::wideText(path) << " deleted";
            continue;
        }
        // Read at once, because the calls that follow can overwrite the last error.
        const std::uint32_t error = os::lastError();
        // Windows often lets a file in use be renamed though not deleted, which frees the old name
        // straight away. The new identifier avoids a clash with a file left by an earlier run.
        const std::wstring moved = path + newBracedGuid();
        VX_LOG_AT(log, sys::Logger::Error)
            << sys::wideText(path) << " not deleted: " << errorText(error)
            << "; deleted at the next restart";
        // Deletion at restart is requested only after the rename worked. If that request fails,
        // the file stays under its new name.
        if (!os::files::moveFile(path, moved) || !os::files::deleteAtRestart(moved)) {
            VX_LOG_AT(log, sys::Logger::Error)
                << sys::wideText(path)
                << " not scheduled for deletion: " << errorText(os::lastError());
        }
    }
}

void deleteFromSystemFolders(const std::wstring& name, bool checkMaker, sys::PackedVersion maximum,
                             const sys::Logger::Logged& log) {
    deleteOldFiles(sys::joinPath(os::files::systemFolder(false), name), checkMaker, maximum, log);
    deleteOldFiles(sys::joinPath(os::files::windowsFolder() + L"\\sysWOW64", name), checkMaker,
                   maximum, log);
}

void Cleaner::removeOldSystemFiles() {
    VX_LOG(sys::Logger::Info) << "removing old system files";
    for (const wchar_t* name : config::OldMakerFiles)
        deleteFromSystemFolders(name, true, maximumVersion(), *this);
    // These go by name alone, without the maker check, but the version limit still applies.
    for (const wchar_t* name : config::OldAnyFiles)
        deleteFromSystemFolders(name, false, maximumVersion(), *this);
}

} // namespace vx::tk::cleaner
