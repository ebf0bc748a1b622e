#pragma once
// The directory under which the Linux backend keeps the state of the Windows facilities it
// models (the registry hives, ...): the one a test set, else $VX_SYSTEM_ROOT, else
// $XDG_STATE_HOME/vextrel, else ~/.local/state/vextrel.

#include <string>

namespace vx::os::linux_backend {

std::string systemRoot();
// Sets the root a test chose (empty: the environment's again) and answers the one it replaces.
std::string setSystemRoot(const std::string& path);

// Creates the directory and its missing parents; false when that fails.
bool makeDirectories(const std::string& path);

} // namespace vx::os::linux_backend
