#include "os/linux/FileErrors.h"

#include "os/Error.h"

#include <cerrno>

namespace vx::os::linux_backend {

namespace {
constexpr std::uint32_t ErrorNotSameDevice = 17;
constexpr std::uint32_t ErrorDirNotEmpty = 145;
} // namespace

std::uint32_t fileErrorOf(int error) {
    switch (error) {
    case ENOENT:
        return ErrorFileNotFound;
    case ENOTDIR:
        return ErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ErrorAccessDenied;
    case EEXIST:
        return ErrorAlreadyExists;
    // Only a folder's removal meets a folder that is not empty: a rename that must not replace
    // answers EEXIST for any name that is taken before it looks inside.
    case ENOTEMPTY:
        return ErrorDirNotEmpty;
    case ENAMETOOLONG:
        return ErrorInvalidName;
    case EXDEV:
        return ErrorNotSameDevice;
    case ENOMEM:
        return ErrorNotEnoughMemory;
    default:
        return ErrorGenFailure;
    }
}

} // namespace vx::os::linux_backend
