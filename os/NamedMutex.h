#pragma once
// Named mutexes, for one instance of a program per machine.

#include "os/Handle.h"

#include <string>

namespace vx::os {

// CreateMutexA, owned by the caller: `alreadyExisted` tells that a mutex of that name was there
// already (its handle is still answered). Null with lastError() on failure.
//
// Linux: the name is an exclusive lock on a file of that name in the system root's "mutexes"
// folder, held while the handle is open, so that it works across processes.
Handle createNamedMutex(const std::string& name, bool& alreadyExisted);

} // namespace vx::os
