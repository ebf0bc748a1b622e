#pragma once
// Lets a host process name the devices present before the core starts, where the platform's
// device database is a model (the format is that of os/linux/DeviceSeedFile.h). Where the system
// keeps its own database nothing can be seeded.

#include <string>

namespace vx::os::devices {

// Replaces the seed the model reads when a process first uses it; false (lastError 50) where
// the system's own database is used, or with the file error.
bool writeDeviceSeed(const std::string& text);

} // namespace vx::os::devices
