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

namespace {
// Whether the thread's redirection is off; the state a disable hands out is the one before it.
thread_local bool redirectionOff = false;
} // namespace

bool disableFileSystemRedirection(void*& state) {
    state = redirectionOff ? &redirectionOff : nullptr;
    redirectionOff = true;
    return true;
}

bool revertFileSystemRedirection(void* state) {
    redirectionOff = state != nullptr;
    return true;
}

namespace linux_backend {

bool isWow64Model() {
    return wow64Model.load();
}

void setWow64Model(bool wow64) {
    wow64Model.store(wow64);
}

bool isRedirectionOffModel() {
    return redirectionOff;
}

} // namespace linux_backend

} // namespace vx::os
