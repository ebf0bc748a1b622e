#pragma once
// The one process-wide, re-entrant log lock. It is held while the log system is created, while
// a module is found or made (settings reads included), while an object's own file is set up and
// for every line; code running under it may log again.

#include "core/sys/threads/CriticalSection.h"

namespace vx::sys::Logger {

CriticalSection& logLock();

} // namespace vx::sys::Logger
