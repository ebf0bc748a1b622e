#include "core/encoder/parallel/RecordingBlockSink.h"

#include "core/sys/assert/Assert.h"

#include <cstring>

namespace vx::nazo::vx3::encoder {
namespace {

// Each kept block: class, store key and body length as three 32-bit words, then the body (the
// block without its length field, which the stream's sink writes again).
constexpr std::size_t recordHeaderBytes = 12;

void recordPutWord(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, 4);
}

std::uint32_t recordGetWord(const std::uint8_t* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

} // namespace

RecordingBlockSink::RecordingBlockSink() : buffer_(blockBufferBytes) {}

void RecordingBlockSink::begin(std::uint32_t blockClass) {
    if (open_) {
        VX_ASSERT_FAILED("a sink holds one open block");
        abandon();
    }
    target_.open(buffer_.data(), buffer_.size());
    blockClass_ = blockClass;
    open_ = true;
}

bool RecordingBlockSink::end(std::uint32_t storeKey) {
    if (!open_) {
        VX_ASSERT_FAILED("a block is open");
        return false;
    }
    if (target_.overflowed())
        VX_ASSERT_FAILED("the block stays within its buffer");
    const std::size_t size = target_.close();
    open_ = false;
    if (size < 2)
        return false;
    const std::size_t body = size - 2;
    // Appended, not resized and copied over: the log takes every coded byte of the row, and
    // clearing it first would write each of them twice.
    std::uint8_t header[recordHeaderBytes];
    recordPutWord(header, blockClass_);
    recordPutWord(header + 4, storeKey);
    recordPutWord(header + 8, static_cast<std::uint32_t>(body));
    log_.insert(log_.end(), header, header + recordHeaderBytes);
    log_.insert(log_.end(), buffer_.data() + 2, buffer_.data() + 2 + body);
    return true;
}

void RecordingBlockSink::abandon() {
    target_.discard();
    open_ = false;
}

void RecordingBlockSink::takeInto(std::vector<std::uint8_t>& out) {
    out.swap(log_);
    log_.clear();
}

void RecordingBlockSink::clear() {
    abandon();
    log_.clear();
}

bool RecordingBlockSink::replay(const std::vector<std::uint8_t>& recorded, BlockSink& sink) {
    bool allSent = true;
    std::size_t at = 0;
    while (at + recordHeaderBytes <= recorded.size()) {
        const std::uint32_t blockClass = recordGetWord(&recorded[at]);
        const std::uint32_t storeKey = recordGetWord(&recorded[at + 4]);
        const std::size_t body = recordGetWord(&recorded[at + 8]);
        at += recordHeaderBytes;
        if (body > recorded.size() - at) {
            VX_ASSERT_FAILED("a kept block is whole");
            return false;
        }
        sink.begin(blockClass);
        if (sink.room() < body) {
            sink.abandon();
            allSent = false;
        } else {
            std::memcpy(sink.position(), &recorded[at], body);
            sink.skip(body);
            allSent = sink.end(storeKey) && allSent;
        }
        at += body;
    }
    return allSent;
}

} // namespace vx::nazo::vx3::encoder
