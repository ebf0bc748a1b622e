#pragma once
// Named message pipes with overlapped I/O, in Win32 terms: every message written is read whole as
// one message, and operations started with an Overlapped record complete later, setting the
// record's event. Names are the full names ("\\.\pipe\" and the pipe's own name); the Linux
// backend keeps a pipe as an AF_UNIX sequenced-packet socket whose file only its user can reach.
//
// Every call answers false (or a null handle) with the Win32 error in lastError(); an operation
// that was started and goes on answers false with 997 (I/O pending). Pipe handles are closed with
// closeHandle (os/Handle.h), which ends their pending operations.

#include "os/Handle.h"

#include <cstdint>
#include <string>

namespace vx::os::pipe {

// The layout of the platform's OVERLAPPED record. The backend owns every field but event while
// an operation on the record is pending: the owner must not clear or reuse such a record.
struct Overlapped {
    std::uintptr_t internal = 0;
    std::uintptr_t internalHigh = 0;
    std::uint32_t offset = 0;
    std::uint32_t offsetHigh = 0;
    Handle event = nullptr;
};

// HasOverlappedIoCompleted inverted: true while the record's operation is pending.
bool isPending(const Overlapped& record);

// CreateNamedPipeA for one server instance: duplex, overlapped, with the right to change its
// access list, message type and read mode, blocking, 63 instances at most, both buffers of the
// given size, a default wait of 1000 ms. The pipe must be the first instance of its name: a name
// in use fails with 5 (access denied), so that no other process can stand in for the server.
// Only the creating user may reach it: on Windows its access list admits that user alone and
// remote clients are refused; on Linux its peers must run as that user (or as root).
Handle createServer(const std::string& fullName, std::uint32_t bufferSize);

// ConnectNamedPipe with a record: false with 997 while no client has come, false with 535 when a
// client connected between the creation and this call (the record's event is not set then).
bool connectServer(Handle pipe, Overlapped& record);

// WaitNamedPipeA: true when an instance of the name is free to be opened. 0 milliseconds waits
// for the pipe's default time; fails with 2 at once when no pipe of that name exists, with 121
// when none became free in time.
bool waitForPipe(const std::string& fullName, std::uint32_t milliseconds);

// CreateFileA of a pipe's client end: read and write access, no sharing, overlapped, and the
// identification level of impersonation, so that the server can tell who the client is but not
// act as it. Fails with 2 (no such pipe), 231 (every instance busy) or 5.
Handle openClient(const std::string& fullName);

// SetNamedPipeHandleState with PIPE_READMODE_MESSAGE.
bool setMessageReadMode(Handle pipe);

// ReadFile with a record. A zero-byte read completes when a message can be read: with 234 (more
// data) for a message of some bytes; the message stays. A read shorter than the message gives
// the first bytes and 234; the rest is read next. 109 when the other end has closed.
bool readFile(Handle pipe, void* buffer, std::uint32_t size, Overlapped& record);
// WriteFile of one message with a record.
bool writeFile(Handle pipe, const void* data, std::uint32_t size, Overlapped& record);

// CancelIo: ends the pipe's pending operations (they complete with 995).
bool cancelIo(Handle pipe);

// GetOverlappedResult: false with 996 while the operation is pending and wait is false;
// otherwise the operation's outcome and its byte count.
bool overlappedResult(Handle pipe, Overlapped& record, std::uint32_t& bytes, bool wait);

// PeekNamedPipe: copies up to size bytes of the next message without removing it; the bytes
// copied and the bytes of that message left beyond them. Copied and left are 0 when no message
// is waiting.
bool peekMessage(Handle pipe, void* buffer, std::uint32_t size, std::uint32_t& copied,
                 std::uint32_t& leftInMessage);

} // namespace vx::os::pipe
