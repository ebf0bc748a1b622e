#pragma once
// Where a controller leaves an engine whose thread did not end within its bound: the engine is
// never freed (its thread may still hold it, and its destruction may need what its owner had),
// and it stays listed, so that it is kept on purpose rather than lost.

#include "core/sys/threads/Thread.h"

namespace vx::sys {

// Takes the engine for the rest of the process. Any thread.
void keepAbandonedEngine(Thread* engine);

} // namespace vx::sys
