/*
 * Answers who can change a file or replace a folder's entries, by translating Linux ownership and
 * mode bits into Windows SID strings. Both public functions share modeWriterSids and differ only
 * in whether the sticky bit counts.
 */
#include "os/Error.h"
#include "os/Security.h"
#include "os/linux/SecurityModel.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace vx::os::security {

namespace {
std::string fileAccessUserSid(uid_t uid) {
    if (uid == 0)
        return "S-1-5-18";
    // Root was answered above, so a process running as root gets S-1-5-18 and not the model's
    // user.
    if (uid == geteuid()) {
        auto& model = linux_backend::SecurityModel::instance();
        std::lock_guard guard(model.lock);
        return model.processUser.sid;
    }
    return "S-1-22-1-" + std::to_string(uid);
}

// The owner, and the group and others where they may write (the sticky bit, where it counts,
// keeps them from the entries of others).
std::uint32_t modeWriterSids(const std::wstring& path, bool stickyProtects,
                             std::vector<std::string>& sids) {
    // Cleared first, so a failed call leaves an empty list.
    sids.clear();
    struct stat status {};
    if (::stat(std::filesystem::path(path).string().c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ErrorFileNotFound : ErrorAccessDenied;
    sids.push_back(fileAccessUserSid(status.st_uid));
    // For a root-owned folder of mode 1777, folderReplacerSids stops here with S-1-5-18 alone,
    // while fileWriterSids goes on to add S-1-1-0.
    if (stickyProtects && (status.st_mode & S_ISVTX))
        return ErrorSuccess;
    if (status.st_mode & S_IWGRP)
        sids.push_back(status.st_gid == 0 ? "S-1-5-32-544"
                                          : "S-1-22-2-" + std::to_string(status.st_gid));
    if (status.st_mode & S_IWOTH)
        sids.push_back("S-1-1-0");
    return ErrorSuccess;
}
} // namespace

std::uint32_t fileWriterSids(const std::wstring& path, std::vector<std::string>& sids) {
    return modeWriterSids(path, false, sids);
}

std::uint32_t folderReplacerSids(const std::wstring& path, std::vector<std::string>& sids) {
    return modeWriterSids(path, true, sids);
}

} // namespace vx::os::security
