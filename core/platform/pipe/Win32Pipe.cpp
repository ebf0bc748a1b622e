/*
 * Runs the overlapped calls of one named pipe and turns their outcomes into a result and an error
 * code. The public open, create, start, write and close calls pack a static do... function with
 * its arguments into a command, and the invoker runs it on the command thread. An operation that
 * stays pending leaves its record with the platform; its flag is raised on completion, and
 * getResult then fetches the outcome. A record can be used again only when its operation has
 * ended, which resetRecord checks before each new start. An open pipe must be closed before it can
 * be opened again.
 */
#include "core/platform/pipe/Win32Pipe.h"

#include "core/platform/pipe/Win32PipeCommand.h"
#include "core/sys/assert/Assert.h"
#include "os/Error.h"

#include <stdexcept>

namespace vx::sys::win32 {

Win32Pipe::Win32Pipe() {
    // Each record carries its own flag's event, so a completion wakes only those who wait for that
    // kind of operation.
    read_.event = readFlag_.getHandle();
    write_.event = writeFlag_.getHandle();
    connect_.event = connectFlag_.getHandle();
    data_.event = dataFlag_.getHandle();
}

Win32Pipe::~Win32Pipe() {
    if (isOpen())
        close();
}

bool Win32Pipe::isOpen() const {
    return static_cast<bool>(handle_);
}

bool Win32Pipe::resetRecord(os::pipe::Overlapped& record, IWaitable& flag) {
    // The platform still writes into a pending record: clearing it would lose the operation.
    if (os::pipe::isPending(record)) {
        VX_ASSERT_FAILED("no operation pending on a record being reused");
        return false;
    }
    // Clearing wipes the event too, so it has to be set again; without it the next completion
    // would raise no flag.
    record = os::pipe::Overlapped{};
    record.event = flag.getHandle();
    return true;
}

os::pipe::Overlapped& Win32Pipe::resultTypeToOverlapped(std::int32_t type) {
    switch (type) {
    case ConnectResult:
        return connect_;
    case ReadResult:
        return read_;
    case WriteResult:
        return write_;
    default:
        throw std::invalid_argument("Unknown result type passed to resultTypeToOverlapped");
    }
}

IWaitable& Win32Pipe::getWaitable(std::int32_t type) {
    switch (type) {
    case ConnectResult:
        return connectFlag_;
    case ReadResult:
        return readFlag_;
    case WriteResult:
        return writeFlag_;
    default:
        throw std::invalid_argument("Unknown result type passed to getWaitable");
    }
}

void Win32Pipe::adopt(os::Handle handle) {
    if (handle_.get() != handle)
        handle_.reset(handle);
}

void Win32Pipe::openClient(const std::string& fullName, int& result, std::uint32_t& error) {
    result = 0;
    error = NotRun;
    // The command keeps bare pointers to the name and to the caller's variables. They stay valid
    // because invoke returns only after the command has run; the other commands rely on this as
    // well.
    Win32PipeCommand<std::string> command(&Win32Pipe::doOpenClient, *this, &fullName, &result,
                                          &error);
    invoker_.invoke(command);
}

void Win32Pipe::createServer(const ServerPipeArgs& args, int& result, std::uint32_t& error) {
    result = 0;
    error = NotRun;
    Win32PipeCommand<ServerPipeArgs> command(&Win32Pipe::doCreateServer, *this, &args, &result,
                                             &error);
    invoker_.invoke(command);
}

void Win32Pipe::startRead(int& result, std::uint32_t& error) {
    result = 0;
    error = NotRun;
    // The read asks for zero bytes, so readByte_ only supplies an address and receives no data.
    Win32PipeCommand<unsigned char> command(&Win32Pipe::doStartRead, *this, &readByte_, &result,
                                            &error);
    invoker_.invoke(command);
}

void Win32Pipe::write(const WriteArgs& args, int& result, std::uint32_t& error) {
    result = 0;
    error = NotRun;
    Win32PipeCommand<WriteArgs> command(&Win32Pipe::doWrite, *this, &args, &result, &error);
    invoker_.invoke(command);
}

void Win32Pipe::close() {
    if (!isOpen())
        return;
    // Releasing first makes isOpen() false at once and leaves doClose as the sole owner, so a
    // second close() does nothing.
    const os::Handle closing = handle_.release();
    int result = 0;
    std::uint32_t error = NotRun;
    // The handle value itself travels as the argument pointer; doClose casts it back and must not
    // dereference it.
    Win32PipeCommand<os::HandleObject> command(&Win32Pipe::doClose, *this, closing, &result,
                                               &error);
    invoker_.invoke(command);
}

void Win32Pipe::doOpenClient(Win32Pipe& pipe, const std::string* name, int* result,
                             std::uint32_t* error) {
    if (pipe.isOpen()) {
        *result = 0;
        *error = AlreadyOpen;
        return;
    }
    // The new handle stays owned here until message mode is set. If that fails, it is closed on
    // return and the pipe remains unopened.
    os::OwnedHandle handle(os::pipe::openClient(*name));
    *error = os::lastError();
    *result = 0;
    if (handle.get() == nullptr)
        return;
    *result = os::pipe::setMessageReadMode(handle.get()) ? 1 : 0;
    *error = *result != 0 ? os::ErrorSuccess : os::lastError();
    if (*result != 0)
        pipe.adopt(handle.release());
}

void Win32Pipe::doCreateServer(Win32Pipe& pipe, const ServerPipeArgs* args, int* result,
                               std::uint32_t* error) {
    if (pipe.isOpen()) {
        *result = 0;
        *error = AlreadyOpen;
        return;
    }
    const os::Handle handle = os::pipe::createServer(args->name, args->bufferSize);
    *error = os::lastError();
    *result = 0;
    // The creation error is already stored, and the pipe holds no handle, so a later attempt is
    // possible.
    if (handle == nullptr)
        return;
    // The connect flag is manual: a raise left from an earlier connection would otherwise look
    // like a client on this new pipe.
    pipe.connectFlag_.lower();
    if (resetRecord(pipe.connect_, pipe.connectFlag_)) {
        *result = os::pipe::connectServer(handle, pipe.connect_) ? 1 : 0;
        *error = *result != 0 ? os::ErrorSuccess : os::lastError();
        // Only error 997 leaves the record in the platform's hands. After any other outcome no
        // completion will follow, so the record is cleared for its next use.
        if (*error != os::ErrorIoPending)
            resetRecord(pipe.connect_, pipe.connectFlag_);
    }
    if (*error == os::ErrorPipeConnected) {
        // The client came first: nothing will raise the flag for this connection.
        if (pipe.connectFlag_.wait(0)) {
            VX_ASSERT_FAILED("the connect flag is not raised before a client came first");
        }
        pipe.connectFlag_.raise();
    }
    // The handle is adopted whatever the connect call answered, so that close() can find and
    // release it later.
    pipe.adopt(handle);
}

void Win32Pipe::doStartRead(Win32Pipe& pipe, const unsigned char* buffer, int* result,
                            std::uint32_t* error) {
    pipe.readFlag_.lower();
    if (!resetRecord(pipe.read_, pipe.readFlag_)) {
        *result = 0;
        *error = Busy;
        return;
    }
    *result =
        os::pipe::readFile(pipe.handle_.get(), const_cast<unsigned char*>(buffer), 0, pipe.read_)
            ? 1
            : 0;
    *error = *result != 0 ? os::ErrorSuccess : os::lastError();
    // On error 997 the record stays pending, and a second startRead before the read completes
    // answers Busy (170).
    if (*error != os::ErrorIoPending)
        resetRecord(pipe.read_, pipe.readFlag_);
}

// A pending write goes on reading args->data after write() has returned, so the caller must keep
// those bytes unchanged until the write flag is raised.
void Win32Pipe::doWrite(Win32Pipe& pipe, const WriteArgs* args, int* result, std::uint32_t* error) {
    if (!resetRecord(pipe.write_, pipe.writeFlag_)) {
        *result = 0;
        *error = Busy;
        return;
    }
    // The platform sets the record's event also when the write is done at once: a raise left
    // from an earlier write must not answer for this one.
    pipe.writeFlag_.lower();
    *result = os::pipe::writeFile(pipe.handle_.get(), args->data, args->size, pipe.write_) ? 1 : 0;
    *error = *result != 0 ? os::ErrorSuccess : os::lastError();
    if (*error == os::ErrorIoPending)
        return; // the platform owns the record until the write is done
    // A write done at once raises the flag as a delayed one would, so callers can wait in the same
    // way for both.
    if (*error == os::ErrorSuccess)
        pipe.writeFlag_.raise();
    resetRecord(pipe.write_, pipe.writeFlag_);
}

void Win32Pipe::doClose(Win32Pipe& pipe, const os::HandleObject* handle, int* result,
                        std::uint32_t* error) {
    // This owner closes the handle when the function returns, which has to come after the waits
    // below because they still use it.
    const os::OwnedHandle closing(const_cast<os::Handle>(handle));
    if (!os::pipe::cancelIo(closing.get())) {
        // A failed cancel is reported but does not stop the close: the pending operations are
        // still waited for and the handle is still closed.
        const std::uint32_t cancelError = os::lastError();
        assertFailed(L"CancelIo failed, error " + std::to_wstring(cancelError), toWide(__FILE__),
                     static_cast<std::uint32_t>(__LINE__));
    }
    // The data record is not in the list because read() waits for its own operation before it
    // returns.
    for (os::pipe::Overlapped* record : {&pipe.write_, &pipe.read_, &pipe.connect_}) {
        if (os::pipe::isPending(*record)) {
            std::uint32_t bytes = 0;
            // Waiting ends the platform's use of the record, which may be reused or destroyed
            // after close(). The outcome and the byte count are dropped.
            os::pipe::overlappedResult(closing.get(), *record, bytes, true);
        }
    }
    *result = 1;
    *error = os::ErrorSuccess;
}

void Win32Pipe::getResult(ResultType type, int& result, std::uint32_t& bytes,
                          std::uint32_t& error) {
    bytes = 0;
    // An operation still under way also gives result 0, so callers must look at the error to tell
    // it from a real failure.
    result = os::pipe::overlappedResult(handle_.get(), resultTypeToOverlapped(type), bytes, false)
                 ? 1
                 : 0;
    error = result != 0 ? os::ErrorSuccess : os::lastError();
}

void Win32Pipe::peek(void* buffer, std::uint32_t size, int& result, std::uint32_t& copied,
                     std::uint32_t& left, std::uint32_t& error) {
    copied = 0;
    left = 0;
    // For a 10-byte message and a 4-byte buffer, copied becomes 4 and left becomes 6, so their sum
    // is the message size.
    result = os::pipe::peekMessage(handle_.get(), buffer, size, copied, left) ? 1 : 0;
    error = result != 0 ? os::ErrorSuccess : os::lastError();
}

void Win32Pipe::read(void* buffer, std::uint32_t size, int& result, std::uint32_t& bytes,
                     std::uint32_t& error) {
    bytes = 0;
    if (!resetRecord(data_, dataFlag_)) {
        result = 0;
        error = Busy;
        return;
    }
    // The data flag is manual as well, so a raise from the previous read lasts until it is lowered
    // here.
    dataFlag_.lower();
    if (!os::pipe::readFile(handle_.get(), buffer, size, data_)) {
        error = os::lastError();
        // Pending is no failure here, since the call below waits for the end. Any other error
        // returns at once with bytes at 0.
        if (error != os::ErrorIoPending) {
            result = 0;
            return;
        }
    }
    // Reads done at once and pending reads both arrive here, and both take their byte count from
    // the record.
    result = os::pipe::overlappedResult(handle_.get(), data_, bytes, true) ? 1 : 0;
    error = result != 0 ? os::ErrorSuccess : os::lastError();
}

} // namespace vx::sys::win32
