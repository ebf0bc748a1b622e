#pragma once
// The events of the asynchronous writer: a flush token announced once the transfers before it
// have ended, and the writer's failure.

#include "core/sys/libutils/event/AsyncFlushEvent.h"

#include <cstdint>

namespace vx::sys {

// Two words chosen by the caller of AsyncWriter::flushAsync; the writer and its watcher only
// carry them.
struct FlushToken {
    std::uint32_t words[2] = {0, 0};
};

inline AsyncFlushEvent flushEventOf(const FlushToken& token) {
    return AsyncFlushEvent{token.words[0], 0, token.words[1]};
}

namespace usb {
// Raised once when a writer fails, with the status it failed with; the writer stays failed.
struct UsbErrorEvent {
    std::int32_t status = 0;
};
} // namespace usb

} // namespace vx::sys
