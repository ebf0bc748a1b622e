#pragma once
// Library faults that tests inject through os/Testing.h.

#include <string>

namespace vx::os::linux_backend {

bool libraryLoadFails(const std::string& fileName);
bool libraryEntryHidden(const std::string& entryName);
bool executablePathFails();

} // namespace vx::os::linux_backend
