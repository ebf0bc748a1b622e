#pragma once
// How the encoder's block sinks reach the transport: one block's room at a time, lent by the
// transport writer of the head's picture stream and handed back filled. The transport implements
// it over its writer.

#include "core/sys/libutils/event/AsyncFlushEvent.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>

namespace vx::nazo::vx3::encoder {

// Room lent for one block. A null pointer lends nothing.
struct SinkBuffer {
    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
};

// Handed back with the AsyncFlushEvent of an asynchronous flush.
struct FlushToken {
    std::uint32_t frame = 0;
    std::uint32_t value = 0;
};

// Used by one thread at a time per writer channel (channels 0 to 15 keep separate buffers).
// Statuses: 0 success, negative failures of the transport.
class IBufferSinkWriter {
public:
    virtual ~IBufferSinkWriter() = default;
    // At least `size` writable bytes on `channel`; blockClass selects the stream flags
    // (class 1 and class 3 are the two marked kinds).
    virtual SinkBuffer acquire(std::uint64_t size, std::uint32_t blockClass,
                               std::uint32_t channel) = 0;
    // Commits buffer.size bytes from buffer.data (shrunk to what was used); a null pointer
    // commits nothing.
    virtual void commit(const SinkBuffer& buffer, std::uint32_t channel) = 0;
    // Hands every gathered block to the stream as one transaction, without waiting.
    virtual std::int32_t endTransaction() = 0;
    // Ends the transaction and waits until everything written has been delivered.
    virtual std::int32_t flush() = 0;
    // Ends the transaction; the token comes back as an AsyncFlushEvent once it is delivered.
    virtual std::int32_t asyncFlush(const FlushToken& token) = 0;
    // Where the AsyncFlushEvents are raised, on the transport's thread.
    virtual sys::EventTemplate<sys::AsyncFlushEvent>::Source& asyncFlushSource() = 0;
};

} // namespace vx::nazo::vx3::encoder
