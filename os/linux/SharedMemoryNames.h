#pragma once
// Where this process's shared-memory names live: tests move them under a prefix of their own
// (os/Testing.h) so that a test and its child processes meet no other process's mappings.

#include <string>

namespace vx::os::linux_backend {

void setSharedMemoryNamePrefix(const std::string& prefix);

} // namespace vx::os::linux_backend
