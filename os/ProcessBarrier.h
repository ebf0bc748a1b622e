#pragma once
// FlushProcessWriteBuffers: a memory barrier across the whole process. When it returns, every
// thread of the process has passed a full memory barrier since the call began, so for a pair of
// threads that each store one value and then load the other's, one side may order its store and
// load with a compiler fence alone as long as the other side calls this between its own: at
// least one of the two loads sees the other's store. The side that calls it pays a system call
// and interrupts the processors running the process's threads; the other pays nothing.

namespace vx::os {

void flushProcessWriteBuffers();

} // namespace vx::os
