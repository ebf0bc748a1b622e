/*
 * Describes a fault and writes it to a minidump file. The layer's ExceptionPointers is the
 * platform's EXCEPTION_POINTERS under another name, so the functions only cast between the two. A
 * report is made by opening a file with createReportFile and passing it to writeReport along with
 * the fault's pointers; where no exception was raised, captureCurrentThread builds such pointers
 * and lends them to a callback.
 */
#include "os/CrashReport.h"

#include "os/win32/NativeHandles.h"

#include <windows.h>

#include <dbghelp.h>

namespace vx::os::crash {

namespace {

const EXCEPTION_POINTERS* platformPointers(const ExceptionPointers* pointers) {
    return reinterpret_cast<const EXCEPTION_POINTERS*>(pointers);
}

using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                PMINIDUMP_EXCEPTION_INFORMATION,
                                                PMINIDUMP_USER_STREAM_INFORMATION,
                                                PMINIDUMP_CALLBACK_INFORMATION);

// The minidump writer lives in a library that not every process loads; it is found once.
MiniDumpWriteDumpFunction miniDumpWriter() {
    // The static is initialised once, even with several threads arriving together, and a failed
    // lookup is remembered too. The library is not freed, so the returned pointer stays valid.
    static const MiniDumpWriteDumpFunction writer = [] {
        const HMODULE library = ::LoadLibraryA("dbghelp.dll");
        if (library == nullptr)
            return MiniDumpWriteDumpFunction{};
        return reinterpret_cast<MiniDumpWriteDumpFunction>(
            reinterpret_cast<void*>(::GetProcAddress(library, "MiniDumpWriteDump")));
    }();
    return writer;
}

} // namespace

std::uint32_t exceptionCode(const ExceptionPointers* pointers) {
    const EXCEPTION_POINTERS* platform = platformPointers(pointers);
    if (platform == nullptr || platform->ExceptionRecord == nullptr)
        return 0;
    return platform->ExceptionRecord->ExceptionCode;
}

// This backend writes no report of its own here and leaves the string untouched.
bool faultReportWritten(const ExceptionPointers*, std::string&) {
    return false;
}

// For an access violation this is the data address, not the instruction: reading a field at offset
// 16 through a null pointer gives 16. Other exceptions give the address of the instruction, and
// missing records give 0.
std::uint64_t faultAddress(const ExceptionPointers* pointers) {
    const EXCEPTION_POINTERS* platform = platformPointers(pointers);
    if (platform == nullptr || platform->ExceptionRecord == nullptr)
        return 0;
    const EXCEPTION_RECORD* record = platform->ExceptionRecord;
    // An access violation names the address it touched in its second argument.
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        return record->ExceptionInformation[1];
    return reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
}

void captureCurrentThread(std::uint32_t code, void (*body)(const ExceptionPointers*, void*),
                          void* argument) {
    // The compiler has no structured exception handling to raise and catch an exception here,
    // so the state is taken as the raise would record it: this thread's context at this call.
    CONTEXT context{};
    ::RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionFlags = 0;
#if defined(_WIN64)
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
#else
    record.ExceptionAddress = reinterpret_cast<void*>(context.Eip);
#endif
    record.NumberParameters = 0;
    EXCEPTION_POINTERS pointers{&record, &context};
    // Both records live in this stack frame, so the body must not keep the pointers after it
    // returns.
    body(reinterpret_cast<const ExceptionPointers*>(&pointers), argument);
}

// Replaces an existing file, and the zero share mode keeps others from opening it until the handle
// is closed.
Handle createReportFile(const std::string& path) {
    return win32_backend::handleOf(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                 nullptr));
}

bool writeReport(const ExceptionPointers* pointers, Handle file) {
    if (!isValidHandle(file))
        return false;
    const MiniDumpWriteDumpFunction writer = miniDumpWriter();
    if (writer == nullptr)
        return false;
    MINIDUMP_EXCEPTION_INFORMATION information{};
    // The calling thread is recorded as the faulting one, so this has to run on the thread the
    // pointers describe.
    information.ThreadId = ::GetCurrentThreadId();
    information.ExceptionPointers = const_cast<EXCEPTION_POINTERS*>(platformPointers(pointers));
    // FALSE says that the pointers are addresses in this process, which is the one being dumped.
    information.ClientPointers = FALSE;
    // With null pointers the dump is still written, only without an exception in it.
    return writer(::GetCurrentProcess(), ::GetCurrentProcessId(), file, MiniDumpNormal,
                  pointers != nullptr ? &information : nullptr, nullptr, nullptr) != FALSE;
}

} // namespace vx::os::crash
