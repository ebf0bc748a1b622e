/*
 * Writes crash reports as plain text and maps Linux signals to Windows exception codes.
 * createReportFile() wraps a descriptor in a handle, writeReport() looks it up again, and
 * writeReportTo() prints the process, the thread, the exception and the backtrace. The text goes
 * straight to write(), without buffers that a crash could lose.
 */
#include "os/linux/ExceptionPointers.h"

#include "os/Error.h"
#include "os/linux/HandleTable.h"

#include <cerrno>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vx::os {

namespace {

// Owns the descriptor and closes it when the object is destroyed.
class ReportFile : public linux_backend::KernelObject {
public:
    explicit ReportFile(int fd) : fd_(fd) {}
    ~ReportFile() override { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Text output without allocation or locale, usable inside a signal handler.
class ReportWriter {
public:
    explicit ReportWriter(int fd) : fd_(fd) {}

    ReportWriter& text(const char* text) {
        std::size_t length = 0;
        while (text[length] != '\0')
            ++length;
        put(text, length);
        return *this;
    }

    // Prints exactly the given number of digits, at most 16, with leading zeros: 0x1F with 8
    // digits gives 0000001F. Higher digits that do not fit are dropped.
    ReportWriter& hex(std::uint64_t value, int digits) {
        char buffer[16];
        for (int i = digits - 1; i >= 0; --i) {
            buffer[i] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        }
        put(buffer, static_cast<std::size_t>(digits));
        return *this;
    }

    ReportWriter& decimal(std::int64_t value) {
        char buffer[24];
        int position = sizeof(buffer);
        const bool negative = value < 0;
        // Negating as unsigned also works for the smallest value, which has no positive
        // counterpart in 64 bits.
        std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : value;
        do {
            // Digits fill the buffer from its end: for -42 the 2 goes to index 23, the 4 to 22 and
            // the sign to 21, and three bytes are written.
            buffer[--position] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
            buffer[--position] = '-';
        put(buffer + position, sizeof(buffer) - position);
        return *this;
    }

    bool ok() const { return ok_; }

private:
    // Continues after partial writes and interruptions. The first real failure is remembered, and
    // later output is skipped.
    void put(const char* data, std::size_t length) {
        while (ok_ && length > 0) {
            const ssize_t written = ::write(fd_, data, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                ok_ = false;
                return;
            }
            data += written;
            length -= static_cast<std::size_t>(written);
        }
    }

    int fd_;
    bool ok_ = true;
};

} // namespace

namespace linux_backend {

std::uint32_t exceptionCodeOfSignal(int signal, int signalCode) {
    switch (signal) {
    case SIGSEGV:
        return 0xC0000005;
    case SIGBUS:
        // Only a misaligned access gets its own code; other bus errors share one.
        return signalCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
        return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGTRAP:
        return 0x80000003;
    case SIGFPE:
        // The signal code tells the arithmetic errors apart: FPE_INTDIV gives 0xC0000094, and one
        // not listed, such as FPE_FLTINV, gives 0xC0000090.
        switch (signalCode) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;
        }
    default:
        return 0;
    }
}

// Accepts null pointers: the code is then printed as 00000000 and the signal lines are left out.
bool writeReportTo(int fd, const crash::ExceptionPointers* pointers) {
    ReportWriter out(fd);
    out.text("Crash report of process ").decimal(::getpid()).text("\n");
    out.text("Thread: ").decimal(static_cast<std::int64_t>(::syscall(SYS_gettid))).text("\n");
    out.text("Exception code: ").hex(crash::exceptionCode(pointers), 8).text("\n");
    if (pointers != nullptr && pointers->signal != 0) {
        out.text("Signal: ").decimal(pointers->signal).text("\n");
        out.text("Fault address: ").hex(crash::faultAddress(pointers), 16).text("\n");
    }
    out.text("Backtrace:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // Checked before the frames are written, because backtrace_symbols_fd returns no result. True
    // therefore vouches for the text above, not for the frames.
    if (!out.ok())
        return false;
    ::backtrace_symbols_fd(frames, count, fd);
    return true;
}

} // namespace linux_backend

namespace crash {

// The path is changed only when the result is true.
bool faultReportWritten(const ExceptionPointers* pointers, std::string& path) {
    if (pointers == nullptr || pointers->reportPath == nullptr)
        return false;
    path = pointers->reportPath;
    return true;
}

std::uint32_t exceptionCode(const ExceptionPointers* pointers) {
    return pointers == nullptr ? 0 : pointers->code;
}

std::uint64_t faultAddress(const ExceptionPointers* pointers) {
    if (pointers == nullptr || pointers->info == nullptr)
        return 0;
    return reinterpret_cast<std::uintptr_t>(pointers->info->si_addr);
}

// The pointers refer to a local object, so the body must not keep them after it returns.
void captureCurrentThread(std::uint32_t code, void (*body)(const ExceptionPointers*, void*),
                          void* argument) {
    ExceptionPointers pointers;
    pointers.code = code;
    body(&pointers, argument);
}

Handle createReportFile(const std::string& path) {
    // An existing report at this path is emptied, and the descriptor is not passed on to programs
    // started later.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Errors other than these, such as a full disk, become ErrorGenFailure.
        setLastError(errno == EACCES || errno == EPERM ? ErrorAccessDenied
                     : errno == ENOENT                 ? ErrorPathNotFound
                                                       : ErrorGenFailure);
        return invalidHandle();
    }
    return linux_backend::registerHandle(std::make_shared<ReportFile>(fd));
}

bool writeReport(const ExceptionPointers* pointers, Handle file) {
    if (!isValidHandle(file))
        return false;
    const auto report = linux_backend::lookupHandleAs<ReportFile>(file);
    if (!report)
        return false;
    return linux_backend::writeReportTo(report->fd(), pointers);
}

} // namespace crash

} // namespace vx::os
