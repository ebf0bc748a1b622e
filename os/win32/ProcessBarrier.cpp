/*
 * Makes processors running this process's threads pass a memory barrier.
 */
#include "os/ProcessBarrier.h"

#include <windows.h>

namespace vx::os {

void flushProcessWriteBuffers() {
    ::FlushProcessWriteBuffers();
}

} // namespace vx::os
