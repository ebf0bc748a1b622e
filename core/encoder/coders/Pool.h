#pragma once
// Byte buffers handed out and taken back, so that buffers needed for a moment on the coding
// threads are made once and then only grown, never allocated per frame. Any thread.

#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

class Pool {
public:
    using Buffer = std::vector<std::uint8_t>;

    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    // Every buffer handed out must have come back.
    ~Pool() = default;

    // The first free buffer, else a new empty one; it returns to the front of the free list when
    // the last copy of the pointer goes, so the buffer used last is the next handed out.
    std::shared_ptr<Buffer> acquire();

private:
    void giveBack(Buffer* buffer);

    sys::CriticalSection lock_;
    std::list<std::unique_ptr<Buffer>> free_;
};

} // namespace vx::nazo::vx3::encoder
