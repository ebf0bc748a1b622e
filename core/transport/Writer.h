#pragma once
// Where blocks and management messages are written: the caller asks for room on a channel,
// writes into it and commits. Statuses are 0 or the stream's negative ones. Used by one producer
// thread at a time; flush events arrive on the thread that delivers them.

#include "core/platform/usb/async/AsyncEvents.h"
#include "core/sys/libutils/event/AsyncFlushEvent.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>

namespace vx::nazo::vx3::transport {

class Writer : public virtual sys::EventTemplate<sys::AsyncFlushEvent>::Source {
public:
    static constexpr std::uint32_t ChannelCount = 16;

    ~Writer() override = default;
    // At least size writable bytes on the channel; null for a request the writer cannot serve.
    virtual std::uint8_t* getBuffer(std::uint64_t size, std::uint32_t channel) = 0;
    // end: just past the bytes written into the room getBuffer gave.
    virtual std::int32_t commit(std::uint8_t* end, std::uint32_t channel) = 0;
    virtual std::int32_t endTransaction() = 0;
    virtual std::int32_t flush() = 0;
    virtual std::int32_t asyncFlush(const sys::FlushToken& token) = 0;
    // Bits 1 and 2 are reserved and cleared.
    virtual void setFlags(std::uint16_t flags) = 0;
};

} // namespace vx::nazo::vx3::transport
