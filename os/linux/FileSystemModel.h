#pragma once
// The state of the modelled file system that tests drive: files in use, links and a failing
// delete-at-restart, by native path under the system root.

#include <string>
#include <vector>

namespace vx::os::linux_backend::files {

// GetFullPathNameW's text rules, the model's current folder taken for relative paths.
bool fullPath(const std::wstring& path, std::wstring& full);
// The native path of a Windows path; false with lastError() set when the path is no valid one.
bool nativePath(const std::wstring& path, std::string& native);

// A junction (to a folder) or symbolic link (to a file) at the link's path; the target may be
// missing.
bool plantLink(const std::wstring& link, const std::wstring& target);

void setInUse(const std::string& native, bool inUse);
bool isInUse(const std::string& native);
// Files held open against change (holdFile): they cannot be written, deleted or renamed, nor can
// a folder above them be renamed. Each hold counts once.
void setHeld(const std::string& native, bool held);
// The native path is held, or is a folder with a held file below it.
bool isHeld(const std::string& native);
// Files open unshared (StreamMode::WriteUnshared) by their descriptor: no one else may open,
// read, copy, rename or delete them; they count as held too.
void setUnshared(int descriptor, const std::string& native);
void releaseUnshared(int descriptor);
bool isUnshared(const std::string& native);
void setRestartDeletesFail(bool fail);
// The full Windows paths scheduled for deletion at restart, oldest first.
std::vector<std::wstring> pendingRestartDeletes();

} // namespace vx::os::linux_backend::files
