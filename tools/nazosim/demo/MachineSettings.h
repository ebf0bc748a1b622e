#pragma once
// Settings of the machine the core runs on, as the demonstration and the soak set them before
// they load the core: their own system folder is that machine.

#include <string>

namespace vx::nazosim {

// A text value of the machine's settings, below the settings root's key path given; false when
// it cannot be written.
bool setMachineText(const std::string& keyPath, const std::string& name, const std::string& text);

// Gives the soak a machine of its own in a fresh folder on the memory file system
// (/dev/shm), unless the caller named one (VX_SYSTEM_ROOT) or there is none: the Linux registry
// saves a hive file at every write, which on a busy disk blocks the writing thread, the viewer
// provider's among them, for up to half a second, a cost the Windows registry does not have, so
// that the soak's replug times would measure the disk instead of the core. Returns the machine's
// folder when it chose one, else an empty text.
std::string chooseMemoryMachine();

// Lets the core's log grow to the largest size the core allows before it starts it again, so
// that a long run keeps the lines of its early minutes; false when it cannot be set.
bool keepLongLog();

} // namespace vx::nazosim
