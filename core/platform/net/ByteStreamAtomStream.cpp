/*
 * Frames atoms on a byte stream as a two-byte length, low byte first, followed by the payload.
 * Reading is resumable: held_ counts the header and payload bytes gathered so far, and each call
 * goes on from there. Writing is not: once a first byte is out, the call either finishes the atom
 * or marks the stream as unusable for further writes.
 */
#include "core/platform/net/ByteStreamAtomStream.h"

#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace vx::sys {

namespace {
constexpr std::uint32_t AtomHeaderSize = 2;
} // namespace

ByteStreamAtomStream::ByteStreamAtomStream(std::unique_ptr<ByteStream> inner)
    : inner_(std::move(inner)), readBuffer_(AtomHeaderSize) {}

int ByteStreamAtomStream::read(void* buffer, std::uint32_t size) {
    if (held_ < AtomHeaderSize) {
        // Asks only for the missing header bytes, since the payload size is unknown until both are
        // there.
        const int count = inner_->read(readBuffer_.data() + held_, AtomHeaderSize - held_);
        if (count > 0)
            held_ += static_cast<std::uint32_t>(count);
        if (held_ < AtomHeaderSize)
            return NoAtomYet;
    }
    // The bytes 2C 01 give a length of 300 and a total of 302.
    const std::uint32_t length = static_cast<std::uint32_t>(readBuffer_[0]) |
                                 (static_cast<std::uint32_t>(readBuffer_[1]) << 8);
    const std::uint32_t total = length + AtomHeaderSize;
    if (readBuffer_.size() < total)
        readBuffer_.resize(total);
    // An empty atom has a total of 2, which the header already fills, so the second read is left
    // out.
    if (held_ < total) {
        const int count = inner_->read(readBuffer_.data() + held_, total - held_);
        if (count > 0)
            held_ += std::min(static_cast<std::uint32_t>(count), total - held_);
        if (held_ < total)
            return NoAtomYet;
    }
    const std::uint32_t copied = std::min(length, size);
    if (copied > 0)
        std::memcpy(buffer, readBuffer_.data() + AtomHeaderSize, copied);
    // Reset only after the copy, because the next read overwrites the buffer from its start.
    held_ = 0;
    return static_cast<int>(length);
}

int ByteStreamAtomStream::write(const void* data, std::uint32_t size) {
    if (size > MaximumAtomSize)
        throw InternalError("Atom larger than 65535 bytes refused", 0);
    if (framingLost_)
        throw InternalError("Atom stream lost its framing after a partial write", 0);
    const std::uint32_t total = size + AtomHeaderSize;
    if (writeBuffer_.size() < total)
        writeBuffer_.resize(total);
    writeBuffer_[0] = static_cast<std::uint8_t>(size & 0xFF);
    writeBuffer_[1] = static_cast<std::uint8_t>(size >> 8);
    if (size > 0)
        std::memcpy(writeBuffer_.data() + AtomHeaderSize, data, size);

    // Nothing has gone out if this first write fails, so the framing is intact and the caller may
    // offer the atom again.
    int written = inner_->write(writeBuffer_.data(), total);
    if (written <= 0)
        return 0;
    std::uint32_t sent = std::min(static_cast<std::uint32_t>(written), total);
    const auto deadline = std::chrono::steady_clock::now() + completionLimit_;
    while (sent < total) {
        written = inner_->write(writeBuffer_.data() + sent, total - sent);
        if (written > 0) {
            sent += std::min(static_cast<std::uint32_t>(written), total - sent);
            continue;
        }
        // The limit is checked only after an attempt that made no progress, so a slow stream that
        // keeps taking bytes may run past it.
        if (std::chrono::steady_clock::now() >= deadline) {
            // The peer still expects the rest of this atom and would take the next header for
            // payload.
            framingLost_ = true;
            throw InternalError("Atom stream lost its framing after a partial write", 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return static_cast<int>(size);
}

} // namespace vx::sys
