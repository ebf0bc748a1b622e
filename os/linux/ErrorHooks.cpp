#include "os/ErrorHooks.h"

#include "os/Error.h"
#include "os/linux/ExceptionPointers.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vx::os::errorhooks {

namespace {

std::atomic<FaultHandler> faultHandler{nullptr};

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Everything the signal handler needs to write its report, made ready beforehand: fixed buffers
// and an open folder, read at the fault without a lock (published through reportReady).
struct PreparedReport {
    int folder = -1;
    char folderPath[2048] = {};
    char base[512] = {};
    bool unique = false;
    long utcOffset = 0; // seconds east of UTC when prepared
    char path[2048 + 512 + 40] = {};
};
PreparedReport preparedReport;
std::atomic<bool> reportReady{false};

// Appends to a fixed buffer without allocation; false when it is full.
class NameBuffer {
public:
    NameBuffer(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {
        buffer_[0] = '\0';
    }
    bool text(const char* piece) {
        for (; *piece != '\0'; ++piece) {
            if (length_ + 1 >= capacity_)
                return false;
            buffer_[length_++] = *piece;
        }
        buffer_[length_] = '\0';
        return true;
    }
    // The value in decimal, with leading zeros to at least `digits` digits.
    bool number(long value, int digits) {
        char piece[24];
        int position = sizeof(piece) - 1;
        piece[position] = '\0';
        do {
            piece[--position] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while ((value != 0 || static_cast<int>(sizeof(piece)) - 1 - position < digits) &&
                 position > 0);
        return text(piece + position);
    }
    std::size_t length() const { return length_; }
    const char* text() const { return buffer_; }
    void cut(std::size_t length) {
        length_ = length;
        buffer_[length_] = '\0';
    }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// The civil date of a count of days since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(long days, long& year, long& month, long& day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// The report file's name, as the core names its dumps; async-signal-safe.
bool reportName(const PreparedReport& prepared, NameBuffer& name) {
    if (!name.text(prepared.base))
        return false;
    if (!prepared.unique)
        return name.text(".dmp");
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long local = static_cast<long>(now.tv_sec) + prepared.utcOffset;
    const long days = (local >= 0 ? local : local - 86399) / 86400;
    const long seconds = local - days * 86400;
    long year = 0;
    long month = 0;
    long day = 0;
    civilFromDays(days, year, month, day);
    if (!(name.number(year, 1) && name.number(month, 2) && name.number(day, 2) && name.text("-") &&
          name.number(seconds / 3600, 2) && name.number(seconds / 60 % 60, 2) &&
          name.number(seconds % 60, 2) && name.text("_") &&
          name.number(static_cast<long>(now.tv_nsec / 1000000), 3)))
        return false;
    const std::size_t stamped = name.length();
    if (!name.text(".dmp"))
        return false;
    for (int n = 1; n <= 10 && ::faccessat(prepared.folder, name.text(), F_OK, 0) == 0; ++n) {
        name.cut(stamped);
        if (!(name.text("-") && name.number(n, 1) && name.text(".dmp")))
            return false;
    }
    return true;
}

// Creates the prepared report file and writes the report into it; its path on success.
const char* writePreparedReport(const crash::ExceptionPointers& pointers) {
    if (!reportReady.load(std::memory_order_acquire))
        return nullptr;
    PreparedReport& prepared = preparedReport;
    char name[sizeof prepared.base + 40];
    NameBuffer nameBuffer(name, sizeof name);
    if (!reportName(prepared, nameBuffer))
        return nullptr;
    const int fd =
        ::openat(prepared.folder, name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return nullptr;
    const bool written = linux_backend::writeReportTo(fd, &pointers);
    ::close(fd);
    NameBuffer path(prepared.path, sizeof prepared.path);
    if (!written || !path.text(prepared.folderPath) || !path.text(name))
        return nullptr;
    return prepared.path;
}

void onFaultSignal(int signal, siginfo_t* info, void* context) {
    crash::ExceptionPointers pointers;
    pointers.signal = signal;
    pointers.info = info;
    pointers.context = context;
    pointers.code =
        linux_backend::exceptionCodeOfSignal(signal, info != nullptr ? info->si_code : 0);
    // The report first, with async-signal-safe calls only: the handler after it logs, and the
    // lock it needs may be held by the thread that faulted or by any other.
    pointers.reportPath = writePreparedReport(pointers);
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

bool prepareFaultReport(const std::string& basePath, bool unique) {
    PreparedReport& prepared = preparedReport;
    const std::size_t separator = basePath.rfind('/');
    const std::string folder =
        separator == std::string::npos ? std::string() : basePath.substr(0, separator + 1);
    const std::string base = basePath.substr(folder.size());
    if (folder.size() >= sizeof prepared.folderPath || base.size() >= sizeof prepared.base ||
        base.empty()) {
        setLastError(ErrorInvalidParameter);
        return false;
    }
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setLastError(errno == EACCES ? ErrorAccessDenied : ErrorPathNotFound);
        return false;
    }
    // A fault between here and the publication below finds no report prepared and leaves the
    // dump to the handler.
    reportReady.store(false, std::memory_order_release);
    if (prepared.folder >= 0)
        ::close(prepared.folder);
    prepared.folder = fd;
    std::memcpy(prepared.folderPath, folder.c_str(), folder.size() + 1);
    std::memcpy(prepared.base, base.c_str(), base.size() + 1);
    prepared.unique = unique;
    const time_t now = ::time(nullptr);
    tm local{};
    prepared.utcOffset = ::localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
    reportReady.store(true, std::memory_order_release);
    return true;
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
