/*
 * Reads and writes files through Linux descriptors while keeping the Windows sharing rules, which
 * Linux does not enforce by itself. open asks the shared marks of the file system model before it
 * touches the file, and records a mark of its own for WriteUnshared. read, write and seek work on
 * the descriptor in handle_, and close takes the mark back.
 */
#include "os/FileStream.h"

#include "os/Error.h"
#include "os/linux/FileSystemModel.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::os::files {

namespace {

constexpr std::uint32_t StreamErrorNegativeSeek = 131;

// Reads errno, so it has to follow the failed call directly. EINVAL stands for a seek to before
// the start of the file.
bool streamFail() {
    switch (errno) {
    case ENOENT:
        setLastError(ErrorFileNotFound);
        break;
    case ENOTDIR:
        setLastError(ErrorPathNotFound);
        break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        setLastError(ErrorAccessDenied);
        break;
    case ENAMETOOLONG:
        setLastError(ErrorInvalidName);
        break;
    case EEXIST:
        setLastError(ErrorFileExists);
        break;
    case ENOSPC:
        setLastError(ErrorWriteFault);
        break;
    case EINVAL:
        setLastError(StreamErrorNegativeSeek);
        break;
    default:
        setLastError(ErrorGenFailure);
        break;
    }
    return false;
}

} // namespace

FileStream::~FileStream() {
    if (isOpen())
        close();
}

// An already open file is closed first, even if the new open then fails.
bool FileStream::open(const std::wstring& path, StreamMode mode) {
    if (isOpen())
        close();
    std::string native;
    if (!linux_backend::files::nativePath(path, native))
        return false;
    // A name that exists fails a new file as taken (80) before any sharing is looked at.
    const bool createNew = mode == StreamMode::CreateNew;
    // Applies to reading too, whereas a file that is merely held can still be read.
    if (!createNew && linux_backend::files::isUnshared(native)) {
        setLastError(ErrorSharingViolation);
        return false;
    }
    int flags = O_RDONLY;
    if (createNew) {
        // O_EXCL refuses a symbolic link at the name too, dangling or not, as CREATE_NEW does a
        // reparse point.
        flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    } else if (mode != StreamMode::Read) {
        // A loaded image can be renamed but not overwritten, as on Windows.
        if (linux_backend::files::isInUse(native) || linux_backend::files::isHeld(native)) {
            // Refused before ::open, because O_TRUNC would already have emptied the file.
            setLastError(ErrorSharingViolation);
            return false;
        }
        flags = mode == StreamMode::ReadWrite ? O_RDWR | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC;
    }
    const int descriptor = ::open(native.c_str(), flags | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return streamFail();
    struct stat status {};
    // Linux lets a folder be opened for reading, so it has to be turned away here.
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        setLastError(ErrorAccessDenied);
        return false;
    }
    handle_ = descriptor;
    if (mode == StreamMode::WriteUnshared)
        linux_backend::files::setUnshared(descriptor, native);
    return true;
}

bool FileStream::read(void* buffer, std::size_t size, std::size_t& done) {
    done = 0;
    if (!isOpen()) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    // Loops until the buffer is full or the file ends. Asking for 16 bytes of a 10-byte file
    // returns true with done at 10.
    while (done < size) {
        const ssize_t count =
            ::read(static_cast<int>(handle_), static_cast<char*>(buffer) + done, size - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return streamFail();
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool FileStream::write(const void* buffer, std::size_t size) {
    if (!isOpen()) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::write(static_cast<int>(handle_),
                                      static_cast<const char*>(buffer) + done, size - done);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of zero is an error too, as the loop would otherwise never end.
        if (count <= 0)
            return count < 0 ? streamFail() : (setLastError(ErrorWriteFault), false);
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool FileStream::seek(std::int64_t distance, int origin, std::uint64_t& position) {
    if (!isOpen()) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    const int whence = origin == 0   ? SEEK_SET
                       : origin == 1 ? SEEK_CUR
                       : origin == 2 ? SEEK_END
                                     : -1;
    if (whence < 0) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    // From position 10, distance -4 with origin 1 gives 6, while -20 fails and leaves position
    // untouched.
    const off_t result = ::lseek(static_cast<int>(handle_), static_cast<off_t>(distance), whence);
    if (result < 0)
        return streamFail();
    position = static_cast<std::uint64_t>(result);
    return true;
}

bool FileStream::close() {
    if (!isOpen()) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    const int descriptor = static_cast<int>(handle_);
    // Marked closed before the call, so that a failing ::close is not repeated by the destructor
    // on a number that may belong to another file by then.
    handle_ = Closed;
    // Has to come before ::close: once the descriptor is free, another thread may get the same
    // number and its mark would be dropped instead.
    linux_backend::files::releaseUnshared(descriptor);
    if (::close(descriptor) != 0)
        return streamFail();
    return true;
}

} // namespace vx::os::files
