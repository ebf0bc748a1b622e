#include "os/Wow64.h"

#include "os/linux/Wow64Model.h"

#include <atomic>

namespace vx::os {

namespace {
std::atomic<bool> wow64Model{false};
} // namespace

bool isWow64Process(bool& wow64) {
    wow64 = wow64Model.load();
    return true;
}

bool disableFileSystemRedirection(void*& state) {
    state = nullptr;
    return true;
}

bool revertFileSystemRedirection(void*) {
    return true;
}

namespace linux_backend {

bool isWow64Model() {
    return wow64Model.load();
}

void setWow64Model(bool wow64) {
    wow64Model.store(wow64);
}

} // namespace linux_backend

} // namespace vx::os
