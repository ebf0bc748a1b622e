/*
 * Carries out Windows file operations on a native folder tree below the system root. A path goes
 * through fullPath, which makes it absolute, and nativePath, which finds the matching native name
 * without regard to case; the operations then use ordinary Linux calls on the result. Since Linux
 * lets open files be renamed and deleted, in-use, held and unshared marks, keyed by native path
 * and guarded by fsLock, stand in for the Windows sharing rules. The operations that change files
 * test these marks before acting. Failures return false, an invalid handle or an empty list, with
 * the reason in the last error.
 */
#include "os/FileSystem.h"

#include "os/Error.h"
#include "os/linux/FileErrors.h"
#include "os/linux/FileSystemModel.h"
#include "os/linux/HandleTable.h"
#include "os/linux/SystemRoot.h"
#include "os/linux/Utf8Names.h"

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::os {

namespace linux_backend::files {
namespace {

constexpr wchar_t FsCurrentFolder[] = L"C:\\Windows\\System32";
constexpr wchar_t FsTemporaryFolder[] = L"C:\\Windows\\Temp\\";
constexpr std::uint32_t FsErrorDirectory = 267;

// Guards the marks, the restart switch and the prepared root below. It is not recursive, so a
// function that holds it must not call another one that locks.
std::mutex fsLock;
std::set<std::string> fsInUse;
// A multiset, because one file can be held several times and stays held until the last hold is
// released.
std::multiset<std::string> fsHeld;
// Keyed by descriptor, as that is what a closing stream knows. Each path in here also has an entry
// of its own in fsHeld.
std::map<int, std::string> fsUnshared;
bool fsRestartDeletesFail = false;
std::string fsPreparedRoot;

// Takes the reason from errno, so nothing that may change errno can stand between the failed call
// and this one.
bool fsFail() {
    setLastError(fileErrorOf(errno));
    return false;
}

bool fsFail(std::uint32_t error) {
    setLastError(error);
    return false;
}

// Folds character by character, so the length stays the same. Used on both sides of a comparison,
// never for a name that is stored.
std::wstring fsFolded(const std::wstring& text) {
    std::wstring folded = text;
    for (wchar_t& c : folded)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return folded;
}

// Checks one component, after the path has been split at the backslashes. The colon is refused
// here too, so a name such as a.txt:b is invalid.
bool fsValidName(const std::wstring& name) {
    return std::none_of(name.begin(), name.end(), [](wchar_t c) {
        return c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' ||
               c == L'?' || c == L'*';
    });
}

// The standard folders of a fresh system root, made once per root.
void fsPrepare(const std::string& root) {
    // Held while the folders are made, so a second thread cannot go on before they are there.
    std::lock_guard guard(fsLock);
    if (fsPreparedRoot == root)
        return;
    for (const char* folder :
         {"/drive/c/Windows/System32", "/drive/c/Windows/SysWOW64", "/drive/c/Windows/Temp",
          "/drive/c/Program Files", "/drive/c/Program Files (x86)"})
        makeDirectories(root + folder);
    fsPreparedRoot = root;
}

// The entry of the native folder whose name equals the component without regard to case; the
// component itself when there is none.
std::string fsMatch(const std::string& folder, const std::wstring& component) {
    const std::wstring wanted = fsFolded(component);
    // A folder that cannot be opened has no entries to compare. The component is then kept as
    // spelled, which lets paths below a missing folder still be translated.
    DIR* stream = ::opendir(folder.c_str());
    if (stream == nullptr)
        return utf8Name(component);
    std::string found = utf8Name(component);
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && fsFolded(wideName(name)) == wanted) {
            found = name;
            break;
        }
    }
    ::closedir(stream);
    return found;
}

std::string fsPendingFile() {
    return systemRoot() + "/pending-restart-deletes";
}

} // namespace

// Works on the text alone; nothing has to exist. "sub/../a.txt" becomes C:\Windows\System32\a.txt,
// and "\Temp\.\x\" becomes C:\Temp\x\.
bool fullPath(const std::wstring& path, std::wstring& full) {
    std::wstring text = path;
    std::replace(text.begin(), text.end(), L'/', L'\\');
    // Removed before the test for network paths, which would otherwise refuse this prefix for its
    // two leading backslashes.
    if (text.rfind(L"\\\\?\\", 0) == 0)
        text.erase(0, 4);
    if (text.empty() || text.rfind(L"\\\\", 0) == 0)
        return fsFail(ErrorInvalidName);
    std::wstring drive;
    std::wstring rest;
    if (text.size() >= 2 && text[1] == L':') {
        // Only an ASCII letter will do, since nativePath turns it into a folder name of one char.
        if (!std::iswalpha(static_cast<wint_t>(text[0])) || text[0] > 0x7F)
            return fsFail(ErrorInvalidName);
        drive = text.substr(0, 2);
        rest = text.substr(2);
    } else if (text[0] == L'\\') {
        drive = L"C:";
        rest = text;
    } else {
        drive = L"C:";
        // Skips the "C:" of the constant, as the drive is added again below.
        rest = std::wstring(FsCurrentFolder + 2) + L"\\" + text;
    }
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find(L'\\', start), rest.size());
        const std::wstring part = rest.substr(start, end - start);
        if (part == L"..") {
            // A ".." at the root is dropped: C:\..\a gives C:\a.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    full = drive + L"\\";
    for (std::size_t i = 0; i < parts.size(); ++i)
        full += (i == 0 ? L"" : L"\\") + parts[i];
    // A closing backslash is kept, except for the bare root, which already ends in one.
    if (!parts.empty() && text.back() == L'\\')
        full += L'\\';
    return true;
}

bool nativePath(const std::wstring& path, std::string& native) {
    std::wstring full;
    if (!fullPath(path, full))
        return false;
    const std::string root = systemRoot();
    fsPrepare(root);
    native = root + "/drive/" + static_cast<char>(std::towlower(static_cast<wint_t>(full[0])));
    // Starts after the drive, colon and backslash. A closing backslash ends the loop without an
    // empty component.
    std::size_t start = 3;
    while (start < full.size()) {
        const std::size_t end = std::min(full.find(L'\\', start), full.size());
        const std::wstring part = full.substr(start, end - start);
        if (!fsValidName(part))
            return fsFail(ErrorInvalidName);
        // Has to go from the top down, as each lookup lists the folder found by the one before.
        const std::string matched = fsMatch(native, part);
        native.append("/").append(matched);
        start = end + 1;
    }
    return true;
}

// A plain set: marking twice counts once, and a single clearing removes the mark, unlike the
// counted holds.
void setInUse(const std::string& native, bool inUse) {
    std::lock_guard guard(fsLock);
    if (inUse)
        fsInUse.insert(native);
    else
        fsInUse.erase(native);
}

bool isInUse(const std::string& native) {
    std::lock_guard guard(fsLock);
    return fsInUse.count(native) != 0;
}

void setHeld(const std::string& native, bool held) {
    std::lock_guard guard(fsLock);
    if (held) {
        fsHeld.insert(native);
    } else if (const auto found = fsHeld.find(native); found != fsHeld.end()) {
        // Erases one entry through its iterator; erasing by value would end the other holds on the
        // same file as well.
        fsHeld.erase(found);
    }
}

bool isHeld(const std::string& native) {
    std::lock_guard guard(fsLock);
    if (fsHeld.count(native) != 0)
        return true;
    // A held file below the folder: the first held path from "<folder>/" on starts with it.
    const std::string folder = native + "/";
    // The slash at the end keeps neighbours apart: a held /r/ab/x does not make /r/a held, while a
    // held /r/a/x does.
    const auto below = fsHeld.lower_bound(folder);
    return below != fsHeld.end() && below->compare(0, folder.size(), folder) == 0;
}

// An unshared file is also held, so moves and deletes refuse it through isHeld. setHeld locks for
// itself and therefore runs before the guard is taken.
void setUnshared(int descriptor, const std::string& native) {
    setHeld(native, true);
    std::lock_guard guard(fsLock);
    fsUnshared[descriptor] = native;
}

void releaseUnshared(int descriptor) {
    std::string native;
    {
        std::lock_guard guard(fsLock);
        const auto found = fsUnshared.find(descriptor);
        if (found == fsUnshared.end())
            return;
        native = found->second;
        fsUnshared.erase(found);
    }
    // Called after the block above has released fsLock, which setHeld takes again.
    setHeld(native, false);
}

// Narrower than isHeld: a file held by holdFile alone is not unshared and may still be read.
bool isUnshared(const std::string& native) {
    std::lock_guard guard(fsLock);
    return std::any_of(fsUnshared.begin(), fsUnshared.end(),
                       [&](const auto& open) { return open.second == native; });
}

// The link stores the native path of its target, so Linux can follow it directly. The target need
// not exist; a link name that is taken fails with ErrorAlreadyExists.
bool plantLink(const std::wstring& link, const std::wstring& target) {
    std::string nativeLink;
    std::string nativeTarget;
    if (!nativePath(link, nativeLink) || !nativePath(target, nativeTarget))
        return false;
    return ::symlink(nativeTarget.c_str(), nativeLink.c_str()) == 0 || fsFail();
}

void setRestartDeletesFail(bool fail) {
    std::lock_guard guard(fsLock);
    fsRestartDeletesFail = fail;
}

// One path per line, in the order they were added; without a list file the result is empty.
std::vector<std::wstring> pendingRestartDeletes() {
    std::vector<std::wstring> paths;
    std::ifstream list(fsPendingFile());
    for (std::string line; std::getline(list, line);)
        paths.push_back(wideName(line));
    return paths;
}

namespace {

bool fsRestartDeletesFailNow() {
    std::lock_guard guard(fsLock);
    return fsRestartDeletesFail;
}

// An in-use mark follows its file to the new name, as a loaded image stays loaded when renamed.
void fsMoveInUse(const std::string& from, const std::string& to) {
    std::lock_guard guard(fsLock);
    if (fsInUse.erase(from) != 0)
        fsInUse.insert(to);
}

bool fsStat(const std::string& native, struct stat& status) {
    return ::stat(native.c_str(), &status) == 0;
}

// A symbolic link of the native tree is the model's junction (to a folder) or symbolic link (to
// a file). Like GetFileAttributesW, the entry is looked at itself: a link whose target is gone
// still exists, and counts as a folder when its target is one.
bool fsEntryStat(const std::string& native, struct stat& status, bool& link) {
    if (::lstat(native.c_str(), &status) != 0)
        return false;
    link = S_ISLNK(status.st_mode);
    if (link) {
        struct stat target {};
        if (::stat(native.c_str(), &target) == 0)
            status = target;
    }
    return true;
}

} // namespace
} // namespace linux_backend::files

namespace files {

namespace model = linux_backend::files;

bool copyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) {
    std::string source;
    std::string target;
    if (!model::nativePath(from, source) || !model::nativePath(to, target))
        return false;
    struct stat status {};
    if (!model::fsStat(source, status))
        return model::fsFail();
    if (S_ISDIR(status.st_mode))
        return model::fsFail(ErrorAccessDenied);
    // Only an unshared source is refused. One that is merely held can be copied, as reading does
    // not change it.
    if (model::isUnshared(source))
        return model::fsFail(ErrorSharingViolation);
    struct stat existing {};
    if (model::fsStat(target, existing)) {
        if (failIfExists)
            return model::fsFail(ErrorFileExists);
        if (S_ISDIR(existing.st_mode))
            return model::fsFail(ErrorAccessDenied);
        if (model::isInUse(target) || model::isHeld(target))
            return model::fsFail(ErrorSharingViolation);
    }
    std::ifstream input(source, std::ios::binary);
    if (!input)
        return model::fsFail();
    // Written beside the target and renamed over it, so that a failed copy leaves the old file.
    const std::string partial = target + ".partial-copy";
    {
        std::ofstream output(partial, std::ios::binary | std::ios::trunc);
        if (!output)
            return model::fsFail();
        output << input.rdbuf();
        output.flush();
        if (!output) {
            ::unlink(partial.c_str());
            return model::fsFail(ErrorWriteFault);
        }
    }
    if (::rename(partial.c_str(), target.c_str()) != 0) {
        // The error is recorded before the unlink, which may overwrite errno.
        const bool result = model::fsFail();
        ::unlink(partial.c_str());
        return result;
    }
    return true;
}

namespace {
// The native paths of a move, as a file held against change cannot be moved: false, with the
// error, for a path outside the model or a held source.
bool movablePaths(const std::wstring& from, const std::wstring& to, std::string& source,
                  std::string& target) {
    if (!model::nativePath(from, source) || !model::nativePath(to, target))
        return false;
    // Also refuses a folder with a held file somewhere below it, as moving the folder would move
    // that file.
    if (model::isHeld(source))
        return model::fsFail(ErrorSharingViolation);
    return true;
}
} // namespace

bool moveFile(const std::wstring& from, const std::wstring& to) {
    std::string source;
    std::string target;
    if (!movablePaths(from, to, source, target))
        return false;
    // RENAME_NOREPLACE tests for a taken name and renames in one step, so a file created in the
    // meantime is not overwritten. A taken name ends as ErrorAlreadyExists.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        return model::fsFail();
    model::fsMoveInUse(source, target);
    return true;
}

bool replaceFile(const std::wstring& from, const std::wstring& to) {
    std::string source;
    std::string target;
    if (!movablePaths(from, to, source, target))
        return false;
    struct stat status {};
    bool link = false;
    // A missing target is fine and goes straight to the rename. A link to a folder counts as a
    // folder here and is refused.
    if (model::fsEntryStat(target, status, link)) {
        if (S_ISDIR(status.st_mode) || model::isInUse(target))
            return model::fsFail(ErrorAccessDenied);
        if (model::isHeld(target))
            return model::fsFail(ErrorSharingViolation);
    }
    // rename() replaces the name itself: a link there goes, whatever it points at stays.
    if (::rename(source.c_str(), target.c_str()) != 0)
        return model::fsFail();
    model::fsMoveInUse(source, target);
    return true;
}

// Only records the wish; the file stays where it is and is not checked for existence. The full
// path is stored, so a relative name keeps its meaning.
bool deleteAtRestart(const std::wstring& path) {
    std::wstring full;
    if (!model::fullPath(path, full))
        return false;
    if (model::fsRestartDeletesFailNow())
        return model::fsFail(ErrorAccessDenied);
    std::ofstream list(model::fsPendingFile(), std::ios::app);
    list << linux_backend::utf8Name(full) << '\n';
    list.flush();
    if (!list)
        return model::fsFail(ErrorWriteFault);
    return true;
}

bool deleteFile(const std::wstring& path) {
    std::string native;
    if (!model::nativePath(path, native))
        return false;
    struct stat status {};
    bool link = false;
    if (!model::fsEntryStat(native, status, link))
        return model::fsFail();
    // A link to a folder is refused here as well; removeFolder is the one that takes it away.
    if (S_ISDIR(status.st_mode))
        return model::fsFail(ErrorAccessDenied);
    if (model::isInUse(native))
        return model::fsFail(ErrorAccessDenied);
    if (model::isHeld(native))
        return model::fsFail(ErrorSharingViolation);
    // A link is unlinked itself; its target stays.
    if (::unlink(native.c_str()) != 0)
        return model::fsFail();
    return true;
}

bool createFolder(const std::wstring& path) {
    std::string native;
    if (!model::nativePath(path, native))
        return false;
    // A missing parent is the cause of ENOENT here, so it is reported as a missing path and not as
    // a missing file.
    if (::mkdir(native.c_str(), 0755) != 0)
        return errno == ENOENT ? model::fsFail(ErrorPathNotFound) : model::fsFail();
    return true;
}

bool removeFolder(const std::wstring& path) {
    std::string native;
    if (!model::nativePath(path, native))
        return false;
    struct stat status {};
    bool link = false;
    // rmdir does not accept a link, so a link to a folder is unlinked and the folder behind it
    // stays. A link to a file, or one whose target is gone, is no folder and fails.
    if (model::fsEntryStat(native, status, link) && link) {
        if (!S_ISDIR(status.st_mode))
            return model::fsFail(model::FsErrorDirectory);
        return ::unlink(native.c_str()) == 0 || model::fsFail();
    }
    if (::rmdir(native.c_str()) != 0)
        return model::fsFail();
    return true;
}

bool exists(const std::wstring& path) {
    std::string native;
    struct stat status {};
    bool link = false;
    if (!model::nativePath(path, native))
        return false;
    return model::fsEntryStat(native, status, link) || model::fsFail();
}

// False covers both a plain entry and a missing one; only the missing one sets the last error.
bool isLink(const std::wstring& path) {
    std::string native;
    struct stat status {};
    bool link = false;
    if (!model::nativePath(path, native))
        return false;
    return model::fsEntryStat(native, status, link) ? link : model::fsFail();
}

namespace {

// A file opened for its access list, which the access-list model keeps per handle.
// A file's list is the file's own, whichever handle edits or reads it.
class FsAccessControlHandle : public linux_backend::KernelObject {
public:
    explicit FsAccessControlHandle(std::string native) : native_(std::move(native)) {}
    std::string securityName() const override { return "file:" + native_; }

private:
    std::string native_;
};

// A file held against change until the handle is closed.
class FsHoldHandle : public linux_backend::KernelObject {
public:
    explicit FsHoldHandle(std::string native) : native_(std::move(native)) {
        model::setHeld(native_, true);
    }
    ~FsHoldHandle() override { model::setHeld(native_, false); }
    // A copy would release the same hold a second time, so copying is ruled out.
    FsHoldHandle(const FsHoldHandle&) = delete;
    FsHoldHandle& operator=(const FsHoldHandle&) = delete;

private:
    std::string native_;
};

// The native path of a file that is there; false, with the error opening it gives, for a
// missing file or a folder.
bool existingFile(const std::wstring& path, std::string& native) {
    struct stat status {};
    if (!model::nativePath(path, native))
        return false;
    // Follows links, so a link whose target is gone counts as missing.
    if (!model::fsStat(native, status))
        return model::fsFail();
    if (S_ISDIR(status.st_mode)) {
        setLastError(ErrorAccessDenied);
        return false;
    }
    return true;
}

} // namespace

Handle openForAccessControl(const std::wstring& path) {
    std::string native;
    if (!existingFile(path, native))
        return invalidHandle();
    return linux_backend::registerHandle(std::make_shared<FsAccessControlHandle>(native));
}

Handle holdFile(const std::wstring& path) {
    std::string native;
    if (!existingFile(path, native))
        return invalidHandle();
    // Holds may pile up on one file, but a file that a stream has open unshared cannot be held as
    // well.
    if (model::isUnshared(native)) {
        setLastError(ErrorSharingViolation);
        return invalidHandle();
    }
    return linux_backend::registerHandle(std::make_shared<FsHoldHandle>(native));
}

bool isFolder(const std::wstring& path) {
    std::string native;
    struct stat status {};
    bool link = false;
    if (!model::nativePath(path, native))
        return false;
    return model::fsEntryStat(native, status, link) ? S_ISDIR(status.st_mode) : model::fsFail();
}

namespace {
// Expects both texts folded already. On a mismatch it returns to the last star and lets it swallow
// one more character: with *AB and AAB, the B fails against the second A, the star takes the first
// A, and AB then matches. Remembering the last star is enough, as earlier ones need no second try.
bool fsMatchesWildcard(const wchar_t* pattern, const wchar_t* name) {
    const wchar_t* starPattern = nullptr;
    const wchar_t* starName = nullptr;
    while (*name != L'\0') {
        if (*pattern == L'*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == L'?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (starPattern != nullptr) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over match nothing at all, so A* accepts A.
    while (*pattern == L'*')
        ++pattern;
    return *pattern == L'\0';
}
} // namespace

std::vector<Entry> findEntries(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<Entry> entries;
    std::string native;
    // An empty folder name means the current folder, which fullPath would refuse as an empty path.
    if (!model::nativePath(folder.empty() ? std::wstring(L".") : folder, native))
        return entries;
    DIR* stream = ::opendir(native.c_str());
    if (stream == nullptr) {
        model::fsFail(ErrorPathNotFound);
        return entries;
    }
    const std::wstring wanted = model::fsFolded(pattern);
    while (const dirent* item = ::readdir(stream)) {
        const std::string name = item->d_name;
        // The copy in progress of copyFile is no entry of its own.
        if (name == "." || name == ".." || name.find(".partial-copy") != std::string::npos)
            continue;
        const std::wstring wide = linux_backend::wideName(name);
        if (!fsMatchesWildcard(wanted.c_str(), model::fsFolded(wide).c_str()))
            continue;
        struct stat status {};
        bool link = false;
        // An entry may vanish between the listing and this look; it is then left out.
        if (!model::fsEntryStat(native + "/" + name, status, link))
            continue;
        // A link reports size 0, but its folder flag comes from its target.
        entries.push_back({wide, S_ISDIR(status.st_mode),
                           link ? 0 : static_cast<std::uint64_t>(status.st_size), link});
    }
    ::closedir(stream);
    // An empty list without this error would leave the caller with whatever error was set before.
    if (entries.empty())
        setLastError(ErrorFileNotFound);
    return entries;
}

bool readFile(const std::wstring& path, std::string& bytes) {
    std::string native;
    struct stat status {};
    if (!model::nativePath(path, native))
        return false;
    if (!model::fsStat(native, status))
        return model::fsFail();
    if (S_ISDIR(status.st_mode))
        return model::fsFail(ErrorAccessDenied);
    if (model::isUnshared(native))
        return model::fsFail(ErrorSharingViolation);
    std::ifstream file(native, std::ios::binary);
    if (!file)
        return model::fsFail(ErrorAccessDenied);
    // bytes changes only here, after the checks, so a refused read leaves the caller's old
    // content.
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool isProgramFile(const std::wstring& path) {
    // The model's programs are the files that begin as an executable image does.
    std::string bytes;
    // A file shorter than two bytes compares unequal and is no program. An unreadable file gives
    // false too, with the error from readFile.
    return readFile(path, bytes) && bytes.compare(0, 2, "MZ") == 0;
}

bool temporaryFolder(std::wstring& path) {
    std::string native;
    // The native name is not used; the call makes sure that the standard folders have been
    // prepared. The path handed out ends in a backslash, so a file name can be appended directly.
    if (!model::nativePath(model::FsTemporaryFolder, native))
        return false;
    path = model::FsTemporaryFolder;
    return true;
}

bool fullPathName(const std::wstring& path, std::wstring& full) {
    return model::fullPath(path, full);
}

std::wstring systemFolder(bool wow64) {
    return wow64 ? L"C:\\Windows\\SysWOW64" : L"C:\\Windows\\System32";
}

std::wstring windowsFolder() {
    return L"C:\\Windows";
}

} // namespace files
} // namespace vx::os
