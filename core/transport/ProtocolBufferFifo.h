#pragma once
// A fixed pool of sixteen 64 KiB protocol buffers. A buffer taken from it comes back by itself
// when its last shared pointer goes, on whichever thread drops it.
//
// The buffer that came back last goes out first: a stream's user that takes a buffer, fills it
// and lets the stream send it finds the same buffer, still in its cache, on the next take,
// instead of cycling through a megabyte of buffers that no longer fits there.

#include "core/transport/ProtocolBuffer.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vx::nazo::vx3::transport {

class ProtocolBufferFifo {
public:
    static constexpr std::uint32_t BufferCount = 16;
    static constexpr std::uint64_t BufferCapacity = 65536;
    static constexpr std::uint64_t BufferSegmentLimit = 1024;

    ProtocolBufferFifo();
    // Every buffer handed out must have come back.
    ~ProtocolBufferFifo();
    ProtocolBufferFifo(const ProtocolBufferFifo&) = delete;
    ProtocolBufferFifo& operator=(const ProtocolBufferFifo&) = delete;

    // Waits, without a time-out, while all sixteen are out; the buffer comes back reset.
    ProtocolBufferPtr acquire();
    // Null when all sixteen are out.
    ProtocolBufferPtr tryAcquire();

private:
    // Under the lock, with a buffer there.
    ProtocolBufferPtr takeLast();
    void release(ProtocolBuffer* buffer);

    std::array<std::unique_ptr<ProtocolBuffer>, BufferCount> buffers_;
    std::mutex lock_;
    std::condition_variable returned_;
    // The buffers in the pool, the most recently returned on top; under the lock.
    std::array<ProtocolBuffer*, BufferCount> free_{};
    std::uint32_t freeCount_ = 0;
};

} // namespace vx::nazo::vx3::transport
