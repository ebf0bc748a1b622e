#include "os/Process.h"

#include "HandleTable.h"
#include "os/Error.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vx::os::process {

namespace {

struct Child : linux_backend::KernelObject {
    ~Child() override {
        if (pidFile >= 0)
            ::close(pidFile);
    }
    pid_t pid = -1;
    int pidFile = -1;
    bool ended = false;
    std::uint32_t exitCode = StillActive;
};

std::shared_ptr<Child> asChild(Process process) {
    return linux_backend::lookupHandleAs<Child>(process);
}

// Collects the exit status when the child has ended; true when it has.
bool reap(Child& child, bool block) {
    if (child.ended)
        return true;
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(child.pid, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result != child.pid)
        return false;
    child.ended = true;
    if (WIFEXITED(status))
        child.exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        child.exitCode = 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return true;
}

} // namespace

Process startProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        setLastError(error == ENOENT   ? ErrorFileNotFound
                     : error == EACCES ? ErrorAccessDenied
                                       : ErrorGenFailure);
        return nullptr;
    }
    auto child = std::make_shared<Child>();
    child->pid = pid;
    child->pidFile = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return linux_backend::registerHandle(std::move(child));
}

std::uint32_t waitForProcess(Process process, std::uint32_t milliseconds) {
    const auto child = asChild(process);
    if (child == nullptr)
        return ErrorInvalidHandle;
    if (milliseconds == Infinite) {
        reap(*child, true);
        return ErrorSuccess;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!reap(*child, false)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return ErrorWaitTimeout;
        if (child->pidFile >= 0) {
            pollfd wait{child->pidFile, POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(left));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(left < 5 ? left : 5));
        }
    }
    return ErrorSuccess;
}

bool processExitCode(Process process, std::uint32_t& code) {
    const auto child = asChild(process);
    if (child == nullptr) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    reap(*child, false);
    code = child->exitCode;
    return true;
}


} // namespace vx::os::process
