#pragma once
// Settings of the machine the core runs on, as the demonstration and the soak set them before
// they load the core: their own system folder is that machine.

#include <string>

namespace vx::nazosim {

// A text value of the machine's settings, below the settings root's key path given; false when
// it cannot be written.
bool setMachineText(const std::string& keyPath, const std::string& name, const std::string& text);

// Lets the core's log grow to the largest size the core allows before it starts it again, so
// that a long run keeps the lines of its early minutes; false when it cannot be set.
bool keepLongLog();

} // namespace vx::nazosim
