#include "os/Process.h"

#include "os/Error.h"
#include "os/linux/CommandLine.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/FileSystemModel.h"
#include "os/linux/HandleTable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vx::os::process {

namespace {

// Collects the children whose handles were closed before they ended, so that none stays a
// zombie: one thread that wakes when one of them ends, stopped at exit or when the library is
// unloaded. The reaper itself is never destroyed, as handles may be closed during static
// destruction.
class Reaper {
public:
    static Reaper& instance() {
        static Reaper* reaper = new Reaper;
        return *reaper;
    }

    // Ends the thread; children handed over later are left to the system.
    void stop() {
        bool join = false;
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
            // In a forked child the thread stayed with the parent.
            join = running_ && owner_ == ::getpid();
            running_ = false;
        }
        if (join) {
            wake();
            ::pthread_join(thread_, nullptr);
        }
        std::lock_guard guard(lock_);
        for (const Orphan& orphan : orphans_) {
            if (orphan.pidFile >= 0)
                ::close(orphan.pidFile);
        }
        orphans_.clear();
        if (wake_ >= 0)
            ::close(wake_);
        wake_ = -1;
    }

    // Takes over a child that is still running, and its pidfd (-1 when there is none).
    void adopt(pid_t pid, int pidFile) {
        std::lock_guard guard(lock_);
        if (running_ && owner_ != ::getpid()) {
            // A forked child: the thread and its wake-up stay with the parent.
            running_ = false;
            ::close(wake_);
            wake_ = -1;
        }
        if (stopped_ || (wake_ < 0 && (wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) < 0)) {
            // The process is ending: its children go to the system's reaper with it.
            if (pidFile >= 0)
                ::close(pidFile);
            return;
        }
        if (!running_) {
            static struct Stopper {
                ~Stopper() { Reaper::instance().stop(); }
            } stopper;
            const auto body = [](void* reaper) -> void* {
                static_cast<Reaper*>(reaper)->run();
                return nullptr;
            };
            if (::pthread_create(&thread_, nullptr, body, this) != 0) {
                running_ = false;
                if (pidFile >= 0)
                    ::close(pidFile);
                return;
            }
            running_ = true;
            owner_ = ::getpid();
        }
        orphans_.push_back({pid, pidFile});
        wake();
    }

private:
    struct Orphan {
        pid_t pid;
        int pidFile;
    };

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

    void run() {
        for (;;) {
            std::vector<pollfd> waits;
            bool withoutPidFile = false;
            {
                std::lock_guard guard(lock_);
                if (stopped_)
                    return;
                std::erase_if(orphans_, [](const Orphan& orphan) {
                    if (::waitpid(orphan.pid, nullptr, WNOHANG) == 0)
                        return false;
                    if (orphan.pidFile >= 0)
                        ::close(orphan.pidFile);
                    return true;
                });
                waits.push_back({wake_, POLLIN, 0});
                for (const Orphan& orphan : orphans_) {
                    if (orphan.pidFile >= 0)
                        waits.push_back({orphan.pidFile, POLLIN, 0});
                    else
                        withoutPidFile = true;
                }
            }
            // Children without a pidfd (an old kernel) are looked at now and then.
            ::poll(waits.data(), waits.size(), withoutPidFile ? 100 : -1);
            std::uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read(wake_, &count, sizeof count);
        }
    }

    std::mutex lock_;
    std::vector<Orphan> orphans_;
    pthread_t thread_{};
    pid_t owner_ = 0;
    bool running_ = false;
    int wake_ = -1;
    bool stopped_ = false;
};

enum class ReapResult { Ended, Running, Failed };

// A started child. Any thread may wait for it or read its exit code; the first to collect the
// exit status keeps it for all.
struct Child : linux_backend::KernelObject {
    ~Child() override {
        if (reap() == ReapResult::Running) {
            Reaper::instance().adopt(pid, pidFile);
            return;
        }
        if (pidFile >= 0)
            ::close(pidFile);
        if (exitCodePipe >= 0)
            ::close(exitCodePipe);
    }

    // Collects the exit status when the child has ended, without blocking. Failed (lastError()
    // set) when the status can no longer be had, as when someone else collected it.
    ReapResult reap() {
        std::lock_guard guard(lock);
        if (ended)
            return ReapResult::Ended;
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == 0)
            return ReapResult::Running;
        if (result != pid) {
            setLastError(linux_backend::win32ErrorOf(errno));
            return ReapResult::Failed;
        }
        ended = true;
        if (WIFEXITED(status))
            exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            exitCode = 128u + static_cast<std::uint32_t>(WTERMSIG(status));
        // A child that ended through exitProcess left its whole 32-bit code in the pipe.
        std::uint32_t whole = 0;
        if (exitCodePipe >= 0 && ::read(exitCodePipe, &whole, sizeof(whole)) == sizeof(whole) &&
            (whole & 0xFF) == exitCode)
            exitCode = whole;
        return ReapResult::Ended;
    }

    // Blocks until the child has ended or the milliseconds have run out (negative: no limit),
    // without collecting it, so that other threads may wait for it at the same time.
    void awaitEnd(long long milliseconds) {
        if (pidFile >= 0) {
            pollfd wait{pidFile, POLLIN, 0};
            ::poll(&wait, 1, milliseconds < 0 ? -1 : static_cast<int>(milliseconds));
        } else if (milliseconds < 0) {
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 5LL)));
        }
    }

    pid_t pid = -1;
    int pidFile = -1;
    // The read end of the pipe through which exitProcess hands over the whole exit code.
    int exitCodePipe = -1;
    std::mutex lock;
    bool ended = false;
    std::uint32_t exitCode = StillActive;
};

// Names the descriptor of a started command line's exit-code pipe in its environment.
constexpr const char* ExitCodeVariable = "VX_EXIT_CODE_PIPE";

std::shared_ptr<Child> asChild(Process process) {
    return linux_backend::lookupHandleAs<Child>(process);
}

// A started child, with the descriptor its exit is waited on through.
std::shared_ptr<Child> childOf(pid_t pid) {
    auto child = std::make_shared<Child>();
    child->pid = pid;
    child->pidFile = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    return child;
}

// A failed posix_spawn as the error a failed CreateProcess leaves.
void setSpawnError(int error) {
    setLastError(error == ENOENT   ? ErrorFileNotFound
                 : error == EACCES ? ErrorAccessDenied
                                   : ErrorGenFailure);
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
        setSpawnError(error);
        return nullptr;
    }
    return linux_backend::registerHandle(childOf(pid));
}

namespace {

// The command line started as a child in the native folder (empty: the caller's).
Process startCommandLineInNative(const std::wstring& commandLine, const std::string& folder) {
    const std::vector<std::string> words = linux_backend::splitCommandLine(commandLine);
    linux_backend::recordCommandLine(commandLine);
    if (words.empty()) {
        setLastError(ErrorFileNotFound);
        return nullptr;
    }
    int pipeEnds[2] = {-1, -1};
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        setLastError(linux_backend::win32ErrorOf(errno));
        return nullptr;
    }
    // The child's end is the one descriptor it inherits; its number is in its environment.
    const int childEnd = ::fcntl(pipeEnds[1], F_DUPFD, 3);
    ::close(pipeEnds[1]);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, ExitCodeVariable, std::strlen(ExitCodeVariable)) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back(std::string(ExitCodeVariable) + "=" + std::to_string(childEnd));
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    std::vector<std::string> arguments = words;
    for (std::string& word : arguments)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const int error =
        ::posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    if (error != 0) {
        ::close(pipeEnds[0]);
        setSpawnError(error);
        return nullptr;
    }
    auto child = childOf(pid);
    child->exitCodePipe = pipeEnds[0];
    return linux_backend::registerHandle(std::move(child));
}

// One argument as the platform's command-line rules read it back (CommandLine.h).
std::string quotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string result = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(backslashes * 2, '\\');
    return result + "\"";
}

} // namespace

Process startCommandLine(const std::wstring& commandLine, bool, security::Token) {
    return startCommandLineInNative(commandLine, {});
}

Process startCommandLineIn(const std::wstring& commandLine, const std::wstring& folder) {
    std::string native;
    if (!linux_backend::files::nativePath(folder, native))
        return nullptr;
    return startCommandLineInNative(commandLine, native);
}

std::string ownArguments() {
    std::FILE* file = std::fopen("/proc/self/cmdline", "rb");
    if (file == nullptr)
        return {};
    std::string bytes;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, read);
    std::fclose(file);
    std::string text;
    std::size_t at = bytes.find('\0');
    while (at != std::string::npos && at + 1 < bytes.size()) {
        const std::size_t end = bytes.find('\0', at + 1);
        if (!text.empty())
            text += ' ';
        text += quotedArgument(bytes.substr(at + 1, end == std::string::npos ? end : end - at - 1));
        at = end;
    }
    return text;
}

Process startHiddenProgram(const std::string& program) {
    return startProcess(program, {});
}

bool terminateProcess(Process process, std::uint32_t) {
    const auto child = asChild(process);
    if (child == nullptr)
        return false;
    if (child->reap() == ReapResult::Running && ::kill(child->pid, SIGKILL) != 0) {
        setLastError(linux_backend::win32ErrorOf(errno));
        return false;
    }
    return true;
}

void exitProcess(std::uint32_t code) {
    if (const char* pipe = std::getenv(ExitCodeVariable); pipe != nullptr) {
        const int descriptor = std::atoi(pipe);
        if (descriptor > 2 && ::write(descriptor, &code, sizeof(code)) != sizeof(code))
            std::fputs("exitProcess: the exit code did not reach the parent\n", stderr);
    }
    std::exit(static_cast<int>(code & 0xFF));
}

std::uint32_t waitForProcess(Process process, std::uint32_t milliseconds) {
    const auto child = asChild(process);
    if (child == nullptr)
        return ErrorInvalidHandle;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        switch (child->reap()) {
        case ReapResult::Ended:
            return ErrorSuccess;
        case ReapResult::Failed:
            return lastError();
        case ReapResult::Running:
            break;
        }
        long long left = -1;
        if (milliseconds != Infinite) {
            left = std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count();
            if (left <= 0)
                return ErrorWaitTimeout;
        }
        child->awaitEnd(left);
    }
}

bool processExitCode(Process process, std::uint32_t& code) {
    const auto child = asChild(process);
    if (child == nullptr) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    if (child->reap() == ReapResult::Failed)
        return false;
    std::lock_guard guard(child->lock);
    code = child->exitCode;
    return true;
}

} // namespace vx::os::process
