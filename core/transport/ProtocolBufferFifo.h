#pragma once
// A fixed pool of sixteen 64 KiB protocol buffers. A buffer taken from it comes back by itself
// when its last shared pointer goes. Buffers may be taken on one thread and come back on
// another: every taker is serialised by one lock and every returner by another, which makes the
// single-reader, single-writer ring safe between them.

#include "core/sys/threads/CriticalSection.h"
#include "core/sys/threads/Fifo.h"
#include "core/transport/ProtocolBuffer.h"

#include <memory>

namespace vx::nazo::vx3::transport {

class ProtocolBufferFifo : public sys::Fifo<ProtocolBuffer*, 16> {
public:
    static constexpr std::uint64_t BufferCapacity = 65536;
    static constexpr std::uint64_t BufferSegmentLimit = 1024;

    ProtocolBufferFifo();
    // Every buffer handed out must have come back.
    ~ProtocolBufferFifo();

    // Waits, without a time-out, while all sixteen are out; the buffer comes back reset.
    ProtocolBufferPtr acquire();
    // Null when all sixteen are out.
    ProtocolBufferPtr tryAcquire();

private:
    // Under the acquire lock, with a buffer there.
    ProtocolBufferPtr takeFirst();
    void release(ProtocolBuffer* buffer);

    sys::CriticalSection releaseLock_;
    sys::CriticalSection acquireLock_;
};

} // namespace vx::nazo::vx3::transport
