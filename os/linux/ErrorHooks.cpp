#include "os/ErrorHooks.h"

#include "os/linux/ExceptionPointers.h"

#include <atomic>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace vx::os::errorhooks {

namespace {

std::atomic<FaultHandler> faultHandler{nullptr};

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void onFaultSignal(int signal, siginfo_t* info, void* context) {
    crash::ExceptionPointers pointers;
    pointers.signal = signal;
    pointers.info = info;
    pointers.context = context;
    pointers.code =
        linux_backend::exceptionCodeOfSignal(signal, info != nullptr ? info->si_code : 0);
    if (const FaultHandler handler = faultHandler.load())
        handler(&pointers);
    // The handler was installed to run once: returning re-runs the faulting instruction, or,
    // for a signal sent by a process, the signal below, either way under the default action.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void setFaultHandler(FaultHandler handler) {
    // backtrace loads its unwinder on first use, which a fault handler must not have to do.
    void* frame[1];
    ::backtrace(frame, 1);
    faultHandler.store(handler);
    struct sigaction action {};
    action.sa_sigaction = onFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : FaultSignals)
        ::sigaction(signal, &action, nullptr);
}

bool setInvalidParameterHandler(InvalidParameterHandler) {
    return false;
}

void setAbortBehaviour(bool, bool) {}

void sendRuntimeMessagesToStandardError() {}

bool debuggerAttached() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    const ssize_t length = ::read(fd, buffer, sizeof(buffer) - 1);
    ::close(fd);
    if (length <= 0)
        return false;
    buffer[length] = '\0';
    const char* tracer = std::strstr(buffer, "TracerPid:");
    if (tracer == nullptr)
        return false;
    tracer += std::strlen("TracerPid:");
    while (*tracer == ' ' || *tracer == '\t')
        ++tracer;
    return *tracer != '0';
}

void breakIntoDebugger() {
    ::raise(SIGTRAP);
}

} // namespace vx::os::errorhooks
