#pragma once
// Library faults that tests inject through os/Testing.h; the loader consults them.

#include <string>

namespace vx::os::linux_backend {

bool libraryLoadFails(const std::string& fileName);
bool libraryEntryHidden(const std::string& entryName);
bool executablePathFails();

void failLibraryLoad(const std::string& fileName);
void hideLibraryEntry(const std::string& entryName);
// The running program's name cannot be found (executablePath fails).
void failExecutablePath(bool fail);
void clearLibraryFaults();

} // namespace vx::os::linux_backend
