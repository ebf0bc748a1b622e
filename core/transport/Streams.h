#pragma once
// The two stream interfaces of a transport. Statuses: 0 success; -5 a DATA packet of another
// session or sequence, -22 a packet that is not DATA or is too short, -138 nothing yet, and the
// negative statuses of the USB layer.

#include "core/platform/usb/async/AsyncEvents.h"
#include "core/sys/libutils/event/AsyncFlushEvent.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/threads/IWaitable.h"
#include "core/transport/ProtocolBuffer.h"

#include <cstdint>

namespace vx::nazo::vx3::transport {

// Used by one producer at a time; flush events are raised on the thread that delivers them.
class OutStream : public virtual sys::EventTemplate<sys::AsyncFlushEvent>::Source {
public:
    ~OutStream() override = default;
    virtual std::int32_t send(const std::uint8_t* data, std::uint32_t length) = 0;
    // Sends the atoms written into the buffer.
    virtual std::int32_t sendBuffer(const ProtocolBufferPtr& buffer) = 0;
    // An empty buffer from the stream's pool; waits until one is free.
    virtual ProtocolBufferPtr getBuffer() = 0;
    virtual std::int32_t setFlags(std::uint16_t flags) = 0;
    virtual std::int32_t endTransaction() = 0;
    // Returns when what was sent has been delivered.
    virtual std::int32_t flush() = 0;
    // The token comes back as an AsyncFlushEvent once what was sent has been delivered.
    virtual std::int32_t asyncFlush(const sys::FlushToken& token) = 0;
};

// Read by one thread at a time; the waitable may be waited on by another.
class InStream {
public:
    virtual ~InStream() = default;
    // Bytes copied (never bytes of two packets), or a negative status.
    virtual std::int32_t read(std::uint8_t* buffer, std::uint64_t maximum) = 0;
    // Signalled when data can be read; may be null when nothing ever arrives.
    virtual sys::IWaitable* dataWaitable() = 0;
    // True while the packet of the last read has bytes left for the next read.
    virtual bool packetContinues() const = 0;
    // Whether a read failed for good (the device left): nothing more arrives.
    virtual bool failed() const = 0;
};

} // namespace vx::nazo::vx3::transport
