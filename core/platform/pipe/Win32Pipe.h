#pragma once
// One named-pipe handle, opened for overlapped I/O, and every platform call on it. Overlapped
// I/O is cancelled only for the thread that issued it, so every call that creates, starts,
// cancels or closes I/O runs as a command on the pipe's own command thread; the caller blocks
// until it has run. Platform failures are never raised: they come back as error codes.
//
// getResult, peek, read, isOpen and getWaitable run on the caller's thread without a lock: one
// thread owns the connection built on the pipe.

#include "core/sys/engines/CommandInvoker.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/Flag.h"
#include "os/Handle.h"
#include "os/MessagePipe.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

class Win32Pipe {
public:
    // The records that getResult and getWaitable name.
    enum ResultType : std::int32_t { ConnectResult = 0, ReadResult = 1, WriteResult = 2 };

    struct ServerPipeArgs {
        std::string name;
        std::uint32_t bufferSize = 0;
    };
    struct WriteArgs {
        const void* data = nullptr;
        std::uint32_t size = 0;
    };

    // The error every command reports when it did not get to set one.
    static constexpr std::uint32_t NotRun = 31;
    // A second open of an open pipe.
    static constexpr std::uint32_t AlreadyOpen = 1247;
    // A write while the previous one is still under way.
    static constexpr std::uint32_t Busy = 170;

    Win32Pipe();
    // Closes the pipe when open, then stops the command thread.
    ~Win32Pipe();
    Win32Pipe(const Win32Pipe&) = delete;
    Win32Pipe& operator=(const Win32Pipe&) = delete;

    // The client end of the full name, in message read mode.
    void openClient(const std::string& fullName, int& result, std::uint32_t& error);
    // A server pipe of the full name, waiting for its client on the connect record: error 997
    // while it waits, 535 (and the connect flag raised) when the client came first.
    void createServer(const ServerPipeArgs& args, int& result, std::uint32_t& error);
    // A zero-byte read on the read record, whose flag is raised when a message can be read.
    void startRead(int& result, std::uint32_t& error);
    // One message on the write record; its flag is raised when the write is done.
    void write(const WriteArgs& args, int& result, std::uint32_t& error);
    // Forgets the handle at once; then, on the command thread, cancels its I/O, waits for the
    // outcome of every operation still pending and closes it.
    void close();

    // The outcome of the record's operation, without waiting.
    void getResult(ResultType type, int& result, std::uint32_t& bytes, std::uint32_t& error);
    // The record's flag: connect (manual), read and write (auto-lowering). Throws
    // std::invalid_argument for another type.
    IWaitable& getWaitable(std::int32_t type);
    // The next message's first bytes, without removing it, and the bytes of it left beyond.
    void peek(void* buffer, std::uint32_t size, int& result, std::uint32_t& copied,
              std::uint32_t& left, std::uint32_t& error);
    // Reads message bytes on the data record and waits for them; used once peek has found a
    // whole message, so it completes at once.
    void read(void* buffer, std::uint32_t size, int& result, std::uint32_t& bytes,
              std::uint32_t& error);
    bool isOpen() const;

    // For the access list of the pipe.
    os::Handle handle() const { return handle_.get(); }

private:
    static void doOpenClient(Win32Pipe& pipe, const std::string* name, int* result,
                             std::uint32_t* error);
    static void doCreateServer(Win32Pipe& pipe, const ServerPipeArgs* args, int* result,
                               std::uint32_t* error);
    static void doStartRead(Win32Pipe& pipe, const unsigned char* buffer, int* result,
                            std::uint32_t* error);
    static void doWrite(Win32Pipe& pipe, const WriteArgs* args, int* result, std::uint32_t* error);
    static void doClose(Win32Pipe& pipe, const os::HandleObject* handle, int* result,
                        std::uint32_t* error);

    // Clears the record and gives it the flag's event; never while its operation is pending.
    static bool resetRecord(os::pipe::Overlapped& record, IWaitable& flag);
    os::pipe::Overlapped& resultTypeToOverlapped(std::int32_t type);
    // Takes over a new handle, closing a different one held before.
    void adopt(os::Handle handle);

    CommandInvoker::Controller invoker_;
    // Closed on the command thread (doClose), which close() hands it to.
    os::OwnedHandle handle_;
    os::pipe::Overlapped read_;
    os::pipe::Overlapped write_;
    os::pipe::Overlapped connect_;
    os::pipe::Overlapped data_;
    AutoFlag readFlag_{false};
    AutoFlag writeFlag_{false};
    Flag connectFlag_{false, true};
    Flag dataFlag_{false, true};
    unsigned char readByte_ = 0;
};

} // namespace vx::sys::win32
