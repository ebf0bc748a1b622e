#pragma once
// The branding tables that an installation leaves on the machine, for the stream's machine: the
// core names every adapter through them and reports their absence as an error, as it would on
// a machine where the installer did not finish.

#include <string>

namespace vx::host {

// Writes the tables below HKLM\Software\Vextrel unless the machine holds a "PIDS" table already;
// false, with the failing step in error, when the registry refuses a write.
bool installBrandingTables(std::string& error);

} // namespace vx::host
