#pragma once
// The writer over one output stream: committed pieces gather in one open protocol buffer per
// channel, which goes to the stream when it is full, when a larger piece no longer fits, or when
// the transaction ends. A change of flags closes the open buffers and the transaction first, so
// that every transaction carries one set of flags.

#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/transport/EventRelay.h"
#include "core/transport/Streams.h"
#include "core/transport/Writer.h"

#include <array>
#include <memory>

namespace vx::nazo::vx3::transport {

class OutStreamWriter : public Writer, public sys::Logger::Logged {
public:
    // std::invalid_argument without a stream.
    explicit OutStreamWriter(std::unique_ptr<OutStream> stream);
    // Open buffers go back to their pool unsent.
    ~OutStreamWriter() override;

    // A channel above 15, a stream that gives no buffer, or a size no fresh buffer can hold is
    // an assertion failure and answers null.
    std::uint8_t* getBuffer(std::uint64_t size, std::uint32_t channel) override;
    // A channel without an open buffer, or an end outside its room, is an assertion failure and
    // answers -22 without committing.
    std::int32_t commit(std::uint8_t* end, std::uint32_t channel) override;
    std::int32_t endTransaction() override;
    std::int32_t flush() override;
    std::int32_t asyncFlush(const sys::FlushToken& token) override;
    void setFlags(std::uint16_t flags) override;

private:
    sys::CriticalSection lock_;
    std::uint16_t currentFlags_ = 0xFFFF;
    std::unique_ptr<OutStream> stream_;
    std::array<ProtocolBufferPtr, ChannelCount> channels_;
    EventRelay<sys::AsyncFlushEvent> flushRelay_;
};

std::unique_ptr<Writer> makeOutStreamWriter(std::unique_ptr<OutStream> stream);

} // namespace vx::nazo::vx3::transport
