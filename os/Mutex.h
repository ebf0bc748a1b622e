#pragma once
// Named mutexes, as programs use them to run once per session: made or opened by name, owned by
// one holder at a time, released by their owner. Handles are closed with closeHandle.
//
// The Linux backend keeps each name as a file under the system root and works across processes
// with file locks: every open handle holds a shared lock on the name's file (so the name exists
// while a handle is open), and ownership is an exclusive lock on a second file.

#include "os/Handle.h"

#include <cstdint>
#include <string>

namespace vx::os::mutex {

// CreateMutexW: null on failure (lastError() set); alreadyExisted tells that another handle had
// the name open (ERROR_ALREADY_EXISTS), in which case initialOwner is not granted.
Handle create(const std::wstring& name, bool initialOwner, bool& alreadyExisted);

// WaitForSingleObject on the mutex: 0 once owned, 258 when the time-out passed.
std::uint32_t wait(Handle mutex, std::uint32_t timeoutMilliseconds);

// ReleaseMutex: false (288) when the caller does not own it.
bool release(Handle mutex);

} // namespace vx::os::mutex
