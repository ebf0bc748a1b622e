#include "os/NamedMutex.h"

#include "os/Error.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/HandleTable.h"
#include "os/linux/SystemRoot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vx::os {

namespace {

struct NamedMutexObject : linux_backend::KernelObject {
    explicit NamedMutexObject(int descriptor) : file(descriptor) {}
    ~NamedMutexObject() override { ::close(file); }
    int file;
};

} // namespace

Handle createNamedMutex(const std::string& name, bool& alreadyExisted) {
    alreadyExisted = false;
    if (name.empty() || name.find('/') != std::string::npos) {
        setLastError(ErrorInvalidName);
        return nullptr;
    }
    const std::string folder = linux_backend::systemRoot() + "/mutexes";
    ::mkdir(folder.c_str(), 0700);
    const int file = ::open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
        setLastError(linux_backend::win32ErrorOf(errno));
        return nullptr;
    }
    // Another holder of the lock is another open mutex of that name: this one is answered, but
    // does not own it.
    alreadyExisted = ::flock(file, LOCK_EX | LOCK_NB) != 0;
    return linux_backend::registerHandle(std::make_shared<NamedMutexObject>(file));
}

} // namespace vx::os
