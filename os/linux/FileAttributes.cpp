/*
 * Maps Windows file attributes, folder creation and temporary file names onto Linux mode bits and
 * calls. Each public function first has nativePath translate the model path, which sets the error
 * itself when it refuses. Failures of the system calls after that go mostly through attributeFail,
 * which reads errno and so has to run before another call can change it.
 */
#include "os/FileSystem.h"

#include "os/Error.h"
#include "os/linux/FileSystemModel.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::os::files {

namespace {

constexpr std::uint32_t AttributeReadOnly = 0x01;
constexpr std::uint32_t AttributeFolder = 0x10;
constexpr std::uint32_t AttributeArchive = 0x20;
constexpr std::uint32_t AttributeErrorDirectory = 267;

bool attributeFail() {
    setLastError(errno == ENOENT                     ? ErrorFileNotFound
                 : errno == ENOTDIR                  ? ErrorPathNotFound
                 : errno == EACCES || errno == EPERM ? ErrorAccessDenied
                                                     : ErrorGenFailure);
    return false;
}

} // namespace

bool attributes(const std::wstring& path, std::uint32_t& value) {
    std::string native;
    if (!linux_backend::files::nativePath(path, native))
        return false;
    // The entry itself, as Windows reads it: a link's own bits, with the folder bit of a junction.
    struct stat status {};
    if (::lstat(native.c_str(), &status) != 0)
        return attributeFail();
    const bool link = S_ISLNK(status.st_mode);
    // A link takes its mode from its target. When the target is gone, a writable plain file is
    // assumed, so a dangling link reads as archive plus reparse point.
    if (link && ::stat(native.c_str(), &status) != 0)
        status.st_mode = S_IFREG | S_IWUSR;
    // Only the owner's write bit decides read-only: a file of mode 0444 gives 0x21, a folder of
    // mode 0755 gives 0x10.
    value = S_ISDIR(status.st_mode) ? AttributeFolder : AttributeArchive;
    if ((status.st_mode & S_IWUSR) == 0)
        value |= AttributeReadOnly;
    if (link)
        value |= AttributeReparsePoint;
    return true;
}

bool setAttributes(const std::wstring& path, std::uint32_t value) {
    std::string native;
    if (!linux_backend::files::nativePath(path, native))
        return false;
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0)
        return attributeFail();
    const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
    mode_t mode = status.st_mode & 07777;
    // The read-only bit is the only one acted on. Setting it turns 0666 into 0444; clearing it
    // gives 0644, as only the owner's write bit comes back.
    mode = (value & AttributeReadOnly) != 0 ? mode & ~writable : mode | S_IWUSR;
    if (::chmod(native.c_str(), mode) != 0)
        return attributeFail();
    return true;
}

bool createAdministratorsFolder(const std::wstring& path) {
    std::string native;
    if (!linux_backend::files::nativePath(path, native))
        return false;
    if (::mkdir(native.c_str(), 0755) != 0) {
        // Handled here because attributeFail has no case for EEXIST and would report a general
        // failure.
        if (errno == EEXIST) {
            setLastError(ErrorAlreadyExists);
            return false;
        }
        return attributeFail();
    }
    // Whatever the process's file-creation mask left.
    ::chmod(native.c_str(), 0755);
    return true;
}

bool makeTempFileName(const std::wstring& folder, const std::wstring& prefix, std::wstring& path) {
    std::string nativeFolder;
    if (!linux_backend::files::nativePath(folder, nativeFolder))
        return false;
    if (!isFolder(folder)) {
        setLastError(AttributeErrorDirectory);
        return false;
    }
    const std::wstring head = prefix.substr(0, 3);
    // Windows starts from the clock and counts up; any free number does.
    static unsigned counter = static_cast<unsigned>(::getpid());
    for (unsigned tries = 0; tries < 0x10000; ++tries) {
        // Stays within 1 to 0xFFFF, so zero is never used and the hexadecimal text has at most
        // four digits. Prefix "setup" with number 26 gives set1A.TMP.
        const unsigned number = counter++ % 0xFFFF + 1;
        wchar_t digits[8];
        std::swprintf(digits, 8, L"%X", number);
        std::wstring candidate = folder;
        if (!candidate.empty() && candidate.back() != L'\\' && candidate.back() != L'/')
            candidate += L'\\';
        candidate += head + digits + L".TMP";
        std::string native;
        if (!linux_backend::files::nativePath(candidate, native))
            return false;
        // O_EXCL makes the test for a free name and its claim one step. The empty file stays
        // behind to keep the name taken.
        const int descriptor =
            ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            path = candidate;
            return true;
        }
        if (errno != EEXIST)
            return attributeFail();
    }
    setLastError(ErrorFileExists);
    return false;
}

} // namespace vx::os::files
