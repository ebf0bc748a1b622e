/*
 * Carries packets over an open pipe for both client and server. One read is kept pending as the
 * signal that a message has come; nextMessage checks it and measures the message, peek stops
 * there, and receive takes the bytes and starts the next read. Sending waits until the write is
 * done. Failures and misuse close the pipe and set "Disconnected" before they raise, so that the
 * state agrees with the handle.
 */
#include "core/platform/pipe/PipeImpl.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

#include <sstream>

namespace vx::sys {

namespace {
constexpr const char PipePrefix[] = "\\\\.\\pipe\\";
constexpr std::uint32_t EndOfFile = 38;
// How long a write may take to be done.
constexpr std::uint32_t WriteLimitMicroseconds = 5000000;

std::string errorText(std::uint32_t error) {
    return toNarrow(formatSystemError(error));
}
} // namespace

IpcPipe::PipeImpl::PipeImpl(const std::string& name, std::uint32_t maximumMessageSize)
    : fullName_(PipePrefix + name), maximumMessageSize_(maximumMessageSize) {
    changeState(PipeState::NotConnected);
}

IpcPipe::PipeImpl::~PipeImpl() {
    closePipe();
    changeState(PipeState::Disconnected);
}

void IpcPipe::PipeImpl::changeState(PipeState::Enum state) {
    if (state != getState())
        VX_LOG(Logger::Verbose) << "state " << PipeState::name(getState()) << " -> "
                                << PipeState::name(state);
    setState(state);
}

void IpcPipe::PipeImpl::checkConsistency() const {
    if (!isConsistent())
        VX_ASSERT_FAILED("the pipe's state agrees with its handle");
}

// The mark is cleared together with the handle, as no read outlives the pipe.
void IpcPipe::PipeImpl::closePipe() {
    pipe_.close();
    readPending_ = false;
}

// Never returns, and callers rely on that: the code after a call to it assumes success. The error
// comes as an argument, so closing the pipe cannot overwrite it.
void IpcPipe::PipeImpl::failWith(const char* what, std::uint32_t error) {
    VX_LOG(Logger::Error) << fullName_ << ": " << what << ": " << errorText(error);
    closePipe();
    changeState(PipeState::Disconnected);
    throw SystemMessageException(PipeFailure, error);
}

void IpcPipe::PipeImpl::misuse(const std::string& text) {
    VX_LOG(Logger::Error) << fullName_ << ": " << text;
    closePipe();
    changeState(PipeState::Disconnected);
    throw Failure(text);
}

// Does nothing while a read is pending, so there is at most one. A message that is already waiting
// is as good as a pending read, hence "more data" is accepted.
void IpcPipe::PipeImpl::startReading() {
    if (readPending_)
        return;
    int result = 0;
    std::uint32_t error = 0;
    pipe_.startRead(result, error);
    if (result == 0 && error != os::ErrorSuccess && error != os::ErrorMoreData &&
        error != os::ErrorIoPending)
        failWith("cannot start reading", error);
    readPending_ = true;
}

// Gives the size of the waiting message, or 0 when none has come. The message stays in the pipe
// and the read stays marked as pending, so peek can be repeated and receive can follow it.
std::uint32_t IpcPipe::PipeImpl::nextMessage(std::uint8_t* buffer, std::uint32_t length) {
    if (buffer != nullptr && length == 0)
        VX_ASSERT_FAILED("a buffer to look into has room");
    if (!readPending_)
        throw Failure("Unexpected no read pending");
    int result = 0;
    std::uint32_t bytes = 0;
    std::uint32_t error = 0;
    pipe_.getResult(win32::Win32Pipe::ReadResult, result, bytes, error);
    if (result == 0 && error == os::ErrorIoIncomplete)
        return 0;
    if (result == 0 && error != os::ErrorSuccess && error != os::ErrorMoreData)
        failWith("waiting for a message failed", error);

    std::uint32_t copied = 0;
    std::uint32_t left = 0;
    pipe_.peek(buffer, buffer == nullptr ? 0 : length, result, copied, left, error);
    if (result == 0)
        failWith("cannot look at the next message", error);
    // The whole size, however little was copied: a message of 100 bytes seen through a 16-byte
    // buffer gives 16 + 84, and without a buffer 0 + 100.
    const std::uint32_t size = copied + left;
    if (buffer != nullptr && copied != length && copied + left >= length)
        VX_ASSERT_FAILED("the bytes looked at fill the buffer");
    // An oversized message is only logged, and its size is still returned, so receive delivers it.
    if (maximumMessageSize_ != 0 && size > maximumMessageSize_) {
        VX_LOG(Logger::Debug) << "message of " << size << " bytes, more than the "
                              << maximumMessageSize_ << " expected";
        if (copied > 0) {
            std::ostringstream bytesText;
            for (std::uint32_t i = 0; i < copied; ++i)
                bytesText << (i == 0 ? "" : " ") << static_cast<unsigned>(buffer[i]);
            VX_LOG(Logger::Debug) << bytesText.str();
        }
    }
    // With a buffer of 16 bytes, a message of 10 ends the connection with error 38. receive passes
    // no buffer and so never gets here.
    if (buffer != nullptr && size < length) {
        VX_LOG(Logger::Error) << fullName_ << ": a message of " << size
                              << " bytes is shorter than the " << length << " looked for";
        closePipe();
        changeState(PipeState::Disconnected);
        throw SystemMessageException(PipeFailure, EndOfFile);
    }
    return size;
}

bool IpcPipe::PipeImpl::receive(std::vector<std::uint8_t>& packet) {
    checkConsistency();
    const std::uint32_t size = nextMessage(nullptr, 0);
    if (size == 0)
        return false;
    // Cleared before the message is taken; otherwise startReading below would see a pending read
    // and return without starting the next.
    readPending_ = false;
    packet.resize(size);
    int result = 0;
    std::uint32_t error = 0;
    pipe_.read(packet.data(), size, result, lastReadCount_, error);
    if (result == 0)
        failWith("cannot read the message", error);
    if (lastReadCount_ != size)
        VX_ASSERT_FAILED("the whole message was read");
    startReading();
    return true;
}

bool IpcPipe::PipeImpl::peek(std::vector<std::uint8_t>& packet) {
    checkConsistency();
    if (packet.empty()) {
        VX_ASSERT_FAILED("a buffer to look into has room");
        return false;
    }
    return nextMessage(packet.data(), static_cast<std::uint32_t>(packet.size())) != 0;
}

bool IpcPipe::PipeImpl::send(const std::vector<std::uint8_t>& packet) {
    checkConsistency();
    if (packet.empty())
        return false;
    int result = 0;
    std::uint32_t error = 0;
    pipe_.write({packet.data(), static_cast<std::uint32_t>(packet.size())}, result, error);
    if (result != 0 && error == os::ErrorSuccess)
        return true;
    // The write may still be using the packet's bytes, so send stays here until it is done and
    // does not return with it pending.
    if (result != 0 || error == os::ErrorIoPending) {
        if (pipe_.getWaitable(win32::Win32Pipe::WriteResult).wait(WriteLimitMicroseconds))
            return true;
        VX_LOG(Logger::Warn) << fullName_ << ": the write was not done within 5 s";
    }
    VX_LOG(Logger::Error) << fullName_ << ": write failed: " << errorText(error);
    closePipe();
    changeState(PipeState::Disconnected);
    // The caller gets the broken-pipe error whatever the cause; the error of the write itself
    // appears only in the log.
    throw SystemMessageException(PipeFailure, os::ErrorBrokenPipe);
}

} // namespace vx::sys
