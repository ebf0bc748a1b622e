#pragma once
// Where a producer writes its bytes straight into memory that is later sent: it asks for room,
// writes, and commits what it wrote.

#include <cstdint>

namespace vx::sys::usb {

class ZeroCopyBufferSink {
public:
    virtual ~ZeroCopyBufferSink() = default;
    // Room for at least size bytes at the out pointer. A sink may keep itself for the caller
    // until commit or abandon.
    virtual std::int32_t getBuffer(void** buffer, std::uint64_t size) = 0;
    // Tells the sink that size bytes were written at the pointer getBuffer gave.
    virtual std::int32_t commit(void* buffer, std::uint64_t size) = 0;
    // Gives the room back unwritten, for a producer that cannot finish what it began.
    virtual void abandon() = 0;
};

// The room of one request, given back unwritten when the owner leaves without committing (an
// exception between the request and the commit).
class ZeroCopyWrite {
public:
    ZeroCopyWrite(ZeroCopyBufferSink& sink, std::uint64_t size) : sink_(sink) {
        status_ = sink_.getBuffer(&buffer_, size);
        open_ = status_ == 0;
    }
    ~ZeroCopyWrite() {
        if (open_)
            sink_.abandon();
    }
    ZeroCopyWrite(const ZeroCopyWrite&) = delete;
    ZeroCopyWrite& operator=(const ZeroCopyWrite&) = delete;

    // The status of the request; the room is valid only when it is 0.
    std::int32_t status() const { return status_; }
    void* buffer() const { return buffer_; }
    std::int32_t commit(std::uint64_t size) {
        open_ = false;
        return sink_.commit(buffer_, size);
    }

private:
    ZeroCopyBufferSink& sink_;
    void* buffer_ = nullptr;
    std::int32_t status_ = 0;
    bool open_ = false;
};

} // namespace vx::sys::usb
