#pragma once
// The installer's own temporary folders and files, in the temporary folder of the elevated
// process: made under names nothing has yet, marked to go at the next restart in case the
// installer never gets to delete them, and deleted without following a link that someone else
// may have put inside.

#include <string>
#include <utility>

namespace vx::sys::win32 {

// A new folder "VX<n>.TMP" in the temporary folder, n counting from 2 past every name that is
// taken; `path` is the folder with a trailing backslash. False at the first failure: a folder
// that cannot be made is not retried under another name.
bool createTemporaryFolder(std::wstring& path);

// GetTempFileNameW's new empty file in the folder (the first three characters of the prefix, a
// number, ".TMP"), marked to be deleted at the next restart.
bool makeTempFileName(const std::wstring& folder, const std::wstring& prefix, std::wstring& path);

// Deletes the folder and everything below it; a junction or symbolic link is deleted itself and
// never entered. False for a path shorter than two characters, one that names no folder, or
// when something could not be deleted.
bool deleteFolderTree(const std::wstring& path);

// Owns a folder path; the destructor deletes that folder tree (when the path is not empty).
class TemporaryFolder {
public:
    TemporaryFolder() = default;
    explicit TemporaryFolder(std::wstring path) : path_(std::move(path)) {}
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Makes a new temporary folder (createTemporaryFolder) and owns it.
    bool create();
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

} // namespace vx::sys::win32
