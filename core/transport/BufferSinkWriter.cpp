/*
 * Passes the encoder's block requests on to a transport writer: acquire takes a buffer, commit
 * hands the filled one back and asyncFlush forwards a flush token. The writer is held by raw
 * pointer and flushed once more on destruction, so it must outlive this object.
 */
#include "core/transport/BufferSinkWriter.h"

#include "core/platform/usb/Results.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::nazo::vx3::transport {

BufferSinkWriter::BufferSinkWriter(Writer* writer)
    : Identity("BufferSinkWriter", {}, nullptr), Logged("BufferSinkWriter"), writer_(writer),
      flushRelay_(writer, flushSource_) {}

BufferSinkWriter::~BufferSinkWriter() {
    if (writer_ == nullptr)
        return;
    // An exception leaving the destructor would end the process, so a throwing flush is only
    // logged.
    try {
        if (const std::int32_t result = writer_->flush(); result < 0)
            VX_LOG(result == sys::usb::ResultGone ? sys::Logger::Debug : sys::Logger::Warn)
                << "the last flush failed: " << result;
    } catch (...) {
        VX_LOG(sys::Logger::Error) << "the last flush threw: " << sys::describeCurrentException();
    }
}

encoder::SinkBuffer BufferSinkWriter::acquire(std::uint64_t size, std::uint32_t blockClass,
                                              std::uint32_t channel) {
    const std::uint16_t flags = blockClass == 1 ? 2 : blockClass == 3 ? 6 : 0;
    // The writer is told of flags just when they change, and before the buffer is taken: a class 3
    // block after a class 1 block moves them from 2 to 6.
    if (flags != lastFlags_) {
        writer_->setFlags(flags);
        lastFlags_ = flags;
    }
    return encoder::SinkBuffer{writer_->getBuffer(size, channel), size};
}

void BufferSinkWriter::commit(const encoder::SinkBuffer& buffer, std::uint32_t channel) {
    if (buffer.data == nullptr)
        return;
    // The writer is given the end of the block, data plus size, not its start.
    if (const std::int32_t result = writer_->commit(buffer.data + buffer.size, channel); result < 0)
        VX_LOG(sys::Logger::Warn) << "a block commit failed: " << result;
}

std::int32_t BufferSinkWriter::asyncFlush(const encoder::FlushToken& token) {
    sys::FlushToken words;
    words.words[0] = token.frame;
    words.words[1] = token.value;
    return writer_->asyncFlush(words);
}

} // namespace vx::nazo::vx3::transport
