#pragma once
// Raised when the data written before an asynchronous flush has been delivered: the flushing
// caller's 8-byte token comes back as its two halves around a zero word.

#include <cstdint>

namespace vx::sys {

struct AsyncFlushEvent {
    std::uint32_t first = 0;
    std::uint32_t reserved = 0;
    std::uint32_t second = 0;
};

} // namespace vx::sys
