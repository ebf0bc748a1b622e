#pragma once
// Older installations could leave HKLM\SOFTWARE\Vextrel\Core as a registry symbolic link, which
// the ordinary registry functions follow into its target. This turns the link back into a plain
// key, empties it and deletes the key object itself, in the 32-bit and the 64-bit registry views.

namespace vx::tk::installer {

// Never follows a link it could not open as a link or whose link value it could not delete, so
// the target's keys stay. Registry failures while emptying the key propagate as the toolkit's
// exceptions; a failed deletion of the key object is logged.
void removeCoreKeyLink();

} // namespace vx::tk::installer
