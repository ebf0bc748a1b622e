/*
 * Gives a caller a blocking byte stream on top of a worker thread that does the networking. Small
 * writes gather in a local buffer; full buffers, large writes, reads and flushes become queue
 * commands that carry raw pointers, not data. The worker removes a command after finishing it, so
 * an empty queue means that borrowed memory is free again and results are in place. A worker that
 * has ended is noticed through its state and turned into an exception on the caller's thread.
 */
#include "core/legacy/network/NtpOutputStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace vx::nazo {

namespace {

constexpr std::uint32_t ntpQueueWaitUs = 500000;

void ntpSleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

NtpOutputStream::NtpOutputStream(const std::string& host, std::uint16_t port)
    : thread_(std::make_unique<NtpOutputStreamThread>(host, port)) {
    if (!thread_->start())
        throw sys::InternalError("NTP thread not running", 0);
    // Disconnected makes checkThread() throw, so a failed handshake leaves this loop instead of
    // polling for ever.
    while (thread_->state() != NtpOutputStreamState::Connected) {
        checkThread();
        ntpSleepMs(100);
    }
}

NtpOutputStream::~NtpOutputStream() {
    try {
        // Stop does not flush, so a caller that needs its last bytes delivered must flush before
        // destruction.
        NtpOutputStreamCommand stop;
        stop.type = NtpOutputStreamCommand::Stop;
        post(stop);
    } catch (const sys::Exception&) {
        // The thread has ended already; its failure was reported where it happened.
    }
    thread_.reset();
}

void NtpOutputStream::checkThread() {
    if (thread_->state() != NtpOutputStreamState::Disconnected)
        return;
    // takeFailure() hands the exception over once; a second call finds null and falls through to
    // the general error.
    if (auto failure = thread_->takeFailure())
        failure->raise();
    throw sys::InternalError("NTP thread not running", 0);
}

void NtpOutputStream::post(const NtpOutputStreamCommand& command) {
    auto& queue = thread_->queue();
    // The wait is bounded so that a worker which ends while the queue is full is still noticed by
    // checkThread().
    while (queue.isFull()) {
        checkThread();
        queue.getNotFullWaitable().wait(ntpQueueWaitUs);
    }
    checkThread();
    queue.Add(command);
}

void NtpOutputStream::waitForCompletion() {
    auto& queue = thread_->queue();
    while (!queue.isEmpty()) {
        checkThread();
        queue.getEmptyWaitable().wait(ntpQueueWaitUs);
    }
}

void NtpOutputStream::postBuffer() {
    NtpOutputStreamCommand command;
    command.type = NtpOutputStreamCommand::Write;
    command.data = buffer_.data();
    command.length = bufferFill_;
    command.result = &bytesWritten_;
    post(command);
    bufferFill_ = 0;
}

int NtpOutputStream::write(const void* data, std::uint32_t size) {
    checkThread();
    if (size == 0 || thread_->state() != NtpOutputStreamState::Connected)
        return static_cast<int>(size);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // With 800 bytes buffered, a write of 1000 copies 671, posts the full buffer, waits until it
    // is consumed and puts the other 329 at its start.
    if (size <= BufferSize) {
        std::uint32_t left = size;
        while (left > 0) {
            // A WRITE still in the queue may point into the buffer.
            if (bufferFill_ == 0)
                waitForCompletion();
            const std::uint32_t n = std::min(left, BufferSize - bufferFill_);
            std::memcpy(buffer_.data() + bufferFill_, bytes, n);
            bufferFill_ += n;
            bytes += n;
            left -= n;
            if (bufferFill_ == BufferSize)
                postBuffer();
        }
        return static_cast<int>(size);
    }
    // Buffered bytes came first and must enter the queue first. The large block is borrowed from
    // the caller, hence the wait before returning.
    if (bufferFill_ > 0)
        postBuffer();
    NtpOutputStreamCommand command;
    command.type = NtpOutputStreamCommand::Write;
    command.data = data;
    command.length = size;
    command.result = &bytesWritten_;
    post(command);
    waitForCompletion();
    return static_cast<int>(size);
}

void NtpOutputStream::flush(bool wait) {
    checkThread();
    while (thread_->state() != NtpOutputStreamState::Connected) {
        ntpSleepMs(1000);
        checkThread();
    }
    if (bufferFill_ > 0)
        postBuffer();
    NtpOutputStreamCommand command;
    command.type = NtpOutputStreamCommand::Flush;
    post(command);
    if (wait)
        waitForCompletion();
}

int NtpOutputStream::read(void* buffer, std::uint32_t size) {
    checkThread();
    NtpOutputStreamCommand command;
    command.type = NtpOutputStreamCommand::Read;
    command.destination = buffer;
    command.length = size;
    command.result = &bytesRead_;
    post(command);
    waitForCompletion();
    return static_cast<int>(bytesRead_);
}

bool NtpOutputStream::isIdle() const {
    return bufferFill_ == 0 && thread_->packetsSettled();
}

// A packet is scrambled when it closes, so bytes still in buffer_ or in an open packet go out
// under the new scrambler.
void NtpOutputStream::setScrambler(const ObfuscatorBase& scrambler) {
    NtpOutputStreamCommand command;
    command.type = NtpOutputStreamCommand::SetScrambler;
    command.data = &scrambler;
    post(command);
    waitForCompletion();
}

sys::IWaitable& NtpOutputStream::getWaitable() {
    throw sys::InternalError("NtpOutputStream::getWaitable() not implemented!", 0);
}

} // namespace vx::nazo
