#pragma once
// The system libraries of the model ("Advapi32.dll", ...): the few platform entries that callers
// bind at run time by name, answered by the model's own functions. The loader asks here before
// it looks for a file.

#include <string>

namespace vx::os::linux_backend {

// A handle of the named system library (the name compared without regard to case), or null.
void* systemLibrary(const std::string& fileName);
bool isSystemLibrary(void* library);
// The entry of a system library, or null when it has none of that name.
void* systemLibraryEntry(void* library, const std::string& entryName);

} // namespace vx::os::linux_backend
