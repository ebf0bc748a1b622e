#pragma once
// Buffers the commands of one channel of a first-generation device and hands full buffers to
// the link. Commands are built in place at writePointer() and then committed; before placing a
// command, a caller makes room with reserve(), which flushes when fewer than 2048 bytes are
// free. Used on the device manager's thread only; no lock.

#include "core/sys/instrumentation/Instrumented.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::nazo {

class NazoConn;

class NazoWriter : public sys::instrumentation::Instrumented {
public:
    // Free bytes below which a writer is flushed before the next command; every command placed
    // under this rule is shorter.
    static constexpr std::size_t headroom = 2048;

    explicit NazoWriter(NazoConn& link);

    std::uint8_t* writePointer() { return writePointer_; }
    std::size_t freeBytes() const { return static_cast<std::size_t>(bufferEnd_ - writePointer_); }
    std::size_t capacity() const { return buffer_.size(); }
    std::size_t bufferedBytes() const {
        return static_cast<std::size_t>(writePointer_ - buffer_.data());
    }

    // Flushes when fewer than `bytes` are free; the place for the next command.
    std::uint8_t* reserve(std::size_t bytes = headroom) {
        if (freeBytes() < bytes)
            flush();
        return writePointer_;
    }
    void commit(std::size_t bytes);
    // Hands the buffered bytes to the link (also when there are none). The buffer is emptied
    // only after the link took them, so a failed write leaves them in place.
    void flush();
    // Flushes and then waits until everything has left; the link's answer.
    bool flushAndSync(bool endOfBatch);
    // Sends the buffered bytes and then the data on another channel, past the buffer.
    void writeDirect(std::int32_t channel, const std::uint8_t* data, std::size_t length);
    bool isIdle();

    std::int32_t channel() const { return channel_; }
    // Flushes the bytes of the old channel first.
    void setChannel(std::int32_t channel);

    std::uint64_t totalBytes() const { return totalBytes_; }
    std::uint64_t ringSize() const { return ringSize_; }
    std::uint64_t ringPosition() const { return ringPosition_; }

private:
    NazoConn& link_;
    std::int32_t channel_ = 0;
    std::uint64_t ringSize_;
    std::uint64_t ringPosition_ = 0;
    std::uint64_t totalBytes_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::uint8_t* writePointer_;
    std::uint8_t* bufferEnd_;
    sys::instrumentation::Counter64 bytes_;
};

} // namespace vx::nazo
