#pragma once
// The one value the core reads outside its settings tree: the installer's configuration root.

#include <string>

namespace vx::sys {

// The string value "ConfigRoot" of HKLM\Software\Vextrel, or the empty text when there is no
// such value or it cannot be read. Never throws a registry error; any thread may call it.
std::wstring readConfigRoot();

} // namespace vx::sys
