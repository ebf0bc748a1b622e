#pragma once
// The encoder's block sinks reach the transport writer of a picture stream through this: one
// block's room at a time, the writer's flags derived from the block class, and the writer's
// flush events raised again on the sink writer's own source.

#include "core/encoder/blocks/IBufferSinkWriter.h"
#include "core/sys/logger/Logged.h"
#include "core/transport/EventRelay.h"
#include "core/transport/Writer.h"

namespace vx::nazo::vx3::transport {

class BufferSinkWriter : public encoder::IBufferSinkWriter, public sys::Logger::Logged {
public:
    // The writer is not owned and must outlive this object.
    explicit BufferSinkWriter(Writer* writer);
    // Flushes the writer; a failure of that flush is logged and dropped.
    ~BufferSinkWriter() override;

    encoder::SinkBuffer acquire(std::uint64_t size, std::uint32_t blockClass,
                                std::uint32_t channel) override;
    void commit(const encoder::SinkBuffer& buffer, std::uint32_t channel) override;
    std::int32_t endTransaction() override { return writer_->endTransaction(); }
    std::int32_t flush() override { return writer_->flush(); }
    std::int32_t asyncFlush(const encoder::FlushToken& token) override;
    sys::EventTemplate<sys::AsyncFlushEvent>::Source& asyncFlushSource() override {
        return flushSource_;
    }

private:
    Writer* writer_;
    std::uint16_t lastFlags_ = 0xFFFF;
    sys::EventTemplate<sys::AsyncFlushEvent>::Source flushSource_;
    EventRelay<sys::AsyncFlushEvent> flushRelay_;
};

} // namespace vx::nazo::vx3::transport
