#pragma once
// Overlapped operations of the Linux backend's pipes. An operation is tried at once; when it
// cannot finish yet, the record is marked pending and one thread per process (a DescriptorPoller)
// polls its descriptor and tries again until it finishes or is cancelled. Finishing writes the
// outcome (a Win32 error) and the byte count into the record and sets the record's event, as
// Windows does also for operations that finish at once.
//
// Every attempt runs under pipeLock(), which also guards the state of every pipe: an attempt
// sees a consistent pipe and a pipe is not released under a running attempt.

#include "os/MessagePipe.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vx::os::linux_backend::overlapped {

std::mutex& pipeLock();

// True when the operation finished, with its outcome in status (0 or a Win32 error) and bytes;
// false when it must wait for its descriptor. Runs under pipeLock().
using Attempt = std::function<bool(std::uint32_t& status, std::uint32_t& bytes)>;

// Starts an operation of owner on the record: 0 or the error when it finished at once, 997 when
// it is pending. The caller holds pipeLock(). keepAlive is held while the operation is pending.
std::uint32_t start(const void* owner, int descriptor, short pollEvents, pipe::Overlapped& record,
                    Attempt attempt, std::shared_ptr<void> keepAlive);

// Finishes every pending operation of owner with 995 and returns once the polling thread no
// longer watches their descriptors. The caller does not hold pipeLock().
void cancelAll(const void* owner);

bool isPending(const pipe::Overlapped& record);
// 0 or the error; 996 while pending and not waiting.
std::uint32_t result(pipe::Overlapped& record, std::uint32_t& bytes, bool wait);

} // namespace vx::os::linux_backend::overlapped
