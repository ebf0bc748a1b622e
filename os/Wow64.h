#pragma once
// Whether this program is a 32-bit program running on 64-bit Windows (WOW64), where the registry
// and the system folder it sees by default are redirected views.

namespace vx::os {

// IsWow64Process of the running process; false (lastError() set) when the platform cannot tell.
bool isWow64Process(bool& wow64);

} // namespace vx::os
