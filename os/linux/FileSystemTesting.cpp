#include "os/Testing.h"
#include "os/linux/FileSystemModel.h"

namespace vx::os::testing {

bool setFileInUse(const std::wstring& path, bool inUse) {
    std::string native;
    if (!linux_backend::files::nativePath(path, native))
        return false;
    linux_backend::files::setInUse(native, inUse);
    return true;
}

bool failRestartDeletes(bool fail) {
    linux_backend::files::setRestartDeletesFail(fail);
    return true;
}

std::vector<std::wstring> pendingRestartDeletes() {
    return linux_backend::files::pendingRestartDeletes();
}

std::string modelFilePath(const std::wstring& path) {
    std::string native;
    return linux_backend::files::nativePath(path, native) ? native : std::string();
}

} // namespace vx::os::testing
