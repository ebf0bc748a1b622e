/*
 * Provides both ends of a message-mode named pipe with overlapped input and output. The server end
 * is created and then waits in connectServer; a client may wait for a free instance, opens it and
 * switches it to message reads. Connecting, reading and writing only start an operation on a
 * caller's Overlapped record, whose outcome comes from isPending or overlappedResult. False with
 * ERROR_IO_PENDING from these means under way, not failed.
 */
#include "os/MessagePipe.h"

#include "os/Error.h"
#include "os/win32/NativeHandles.h"

#include <windows.h>

#include <sddl.h>

#include <cstddef>
#include <string>

namespace vx::os::pipe {

namespace {

// The record is handed to the system as an OVERLAPPED by a cast, so size and field offsets must
// match exactly.
static_assert(sizeof(Overlapped) == sizeof(OVERLAPPED));
static_assert(offsetof(Overlapped, event) == offsetof(OVERLAPPED, hEvent));
static_assert(offsetof(Overlapped, internal) == offsetof(OVERLAPPED, Internal));
static_assert(offsetof(Overlapped, internalHigh) == offsetof(OVERLAPPED, InternalHigh));

OVERLAPPED* nativeOf(Overlapped& record) {
    return reinterpret_cast<OVERLAPPED*>(&record);
}

bool failed() {
    setLastError(::GetLastError());
    return false;
}

// Read and write access, security quality of service present, identification level.
constexpr DWORD ClientFlags =
    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// "D:P(A;;GA;;;<the process's user>)": only the process's own user may open the pipe, whatever
// the default access list of the session would let others do. Null on failure, the error set.
PSECURITY_DESCRIPTOR ownUserOnlyDescriptor() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    // The first query passes no buffer and is expected to fail; it only fills in the size needed.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    char* sidText = nullptr;
    const bool named =
        size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sidText);
    // Kept across CloseHandle, which could otherwise hide why the query failed.
    const DWORD error = ::GetLastError();
    ::CloseHandle(token);
    if (!named) {
        ::SetLastError(error);
        return nullptr;
    }
    const std::string text = std::string("D:P(A;;GA;;;") + sidText + ")";
    ::LocalFree(sidText);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

} // namespace

bool isPending(const Overlapped& record) {
    // The system holds STATUS_PENDING in this field until the operation ends, so this test needs
    // no system call.
    return record.internal == STATUS_PENDING;
}

Handle createServer(const std::string& fullName, std::uint32_t bufferSize) {
    PSECURITY_DESCRIPTOR descriptor = ownUserOnlyDescriptor();
    if (descriptor == nullptr) {
        failed();
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if a pipe of this name already exists, and
    // remote clients are rejected.
    const HANDLE pipe = ::CreateNamedPipeA(
        fullName.c_str(),
        PIPE_ACCESS_DUPLEX | WRITE_DAC | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 63,
        bufferSize, bufferSize, 1000, &attributes);
    // LocalFree may change the code, so it is saved and put back for failed() to read.
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    ::SetLastError(error);
    if (pipe == INVALID_HANDLE_VALUE) {
        failed();
        return nullptr;
    }
    setLastError(ERROR_SUCCESS);
    return win32_backend::handleOf(pipe);
}

bool connectServer(Handle pipe, Overlapped& record) {
    // An overlapped connect normally answers false. ERROR_PIPE_CONNECTED means a client came
    // before the call: the pipe is ready and no completion will follow.
    return ::ConnectNamedPipe(pipe, nativeOf(record)) ? true : failed();
}

bool waitForPipe(const std::string& fullName, std::uint32_t milliseconds) {
    // The time limit applies while all instances are busy; if no such pipe exists, the call fails
    // at once.
    return ::WaitNamedPipeA(fullName.c_str(), milliseconds) ? true : failed();
}

Handle openClient(const std::string& fullName) {
    const HANDLE pipe = ::CreateFileA(fullName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, ClientFlags, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        failed();
        return nullptr;
    }
    setLastError(ERROR_SUCCESS);
    return win32_backend::handleOf(pipe);
}

bool setMessageReadMode(Handle pipe) {
    // A client handle starts in byte mode, where message boundaries are lost on reading, so this
    // follows openClient.
    DWORD mode = PIPE_READMODE_MESSAGE;
    return ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr) ? true : failed();
}

bool readFile(Handle pipe, void* buffer, std::uint32_t size, Overlapped& record) {
    // Buffer and record must stay valid and in place until the operation ends. A message longer
    // than the buffer gives ERROR_MORE_DATA, and the next read continues it.
    return ::ReadFile(pipe, buffer, size, nullptr, nativeOf(record)) ? true : failed();
}

bool writeFile(Handle pipe, const void* data, std::uint32_t size, Overlapped& record) {
    return ::WriteFile(pipe, data, size, nullptr, nativeOf(record)) ? true : failed();
}

bool cancelIo(Handle pipe) {
    // Cancels only operations started by the calling thread; their records stay in use until each
    // has completed.
    return ::CancelIo(pipe) ? true : failed();
}

bool overlappedResult(Handle pipe, Overlapped& record, std::uint32_t& bytes, bool wait) {
    DWORD transferred = 0;
    const BOOL done =
        ::GetOverlappedResult(pipe, nativeOf(record), &transferred, wait ? TRUE : FALSE);
    // Set on failure too, since a read ending in ERROR_MORE_DATA has still delivered bytes.
    // Without wait, an unfinished operation gives ERROR_IO_INCOMPLETE.
    bytes = transferred;
    return done ? true : failed();
}

bool peekMessage(Handle pipe, void* buffer, std::uint32_t size, std::uint32_t& copied,
                 std::uint32_t& leftInMessage) {
    DWORD read = 0;
    DWORD available = 0;
    DWORD left = 0;
    // Copies without removing anything from the pipe. For a message of 100 bytes and a buffer of
    // 40, copied is 40 and leftInMessage 60.
    if (!::PeekNamedPipe(pipe, buffer, size, &read, &available, &left))
        return failed();
    copied = read;
    leftInMessage = left;
    return true;
}

} // namespace vx::os::pipe
