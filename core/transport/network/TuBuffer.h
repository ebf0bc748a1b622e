#pragma once
// The transfer unit of the network link: the storage of one packet, which travels as one
// datagram. TUs are handed around in owning handles that give them back to the pool they came
// from.
#include "core/sys/threads/IWaitable.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::transport {

class TuBuffer {
public:
    // A TU too small for a packet header is reported as an assertion failure; nothing may be
    // written into it (usable() is false).
    TuBuffer(std::uint8_t* data, std::uint64_t size);
    virtual ~TuBuffer() = default;
    TuBuffer(const TuBuffer&) = delete;
    TuBuffer& operator=(const TuBuffer&) = delete;

    std::uint8_t* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    bool usable() const;

private:
    std::uint8_t* data_;
    std::uint64_t size_;
};

// Where a TU goes back when its handle lets go of it.
class TuRecycler {
public:
    virtual void releaseTu(TuBuffer* tu) = 0;

protected:
    ~TuRecycler() = default;
};

// Gives the TU to its recycler, or deletes it when it has none.
struct TuDeleter {
    TuRecycler* recycler = nullptr;
    void operator()(TuBuffer* tu) const;
};

using TuHandle = std::unique_ptr<TuBuffer, TuDeleter>;

class BufferAllocator {
public:
    virtual TuHandle allocate() = 0;
    // Usable bytes of every TU handed out.
    virtual std::int32_t tuSize() const = 0;
    virtual ~BufferAllocator() = default;
};

// Called on the transport thread only. Every handle it made must be released before it goes.
class PacketBearer : public BufferAllocator {
public:
    // Sends the first length bytes of the TU as one datagram; errors are the stream's.
    virtual void send(TuBuffer& tu, std::uint32_t length) = 0;
    // Each TU's first lengths[i] bytes as a datagram of its own, in order.
    virtual void sendMany(TuBuffer* const* tus, const std::uint32_t* lengths, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            send(*tus[i], lengths[i]);
    }
    // At most one datagram into the TU without waiting; its length, 0 when none was there.
    virtual std::int32_t receive(TuBuffer& tu) = 0;
    // Signalled while a datagram may be read.
    virtual sys::IWaitable& receiveWaitable() = 0;
};

} // namespace vx::nazo::vx3::transport
