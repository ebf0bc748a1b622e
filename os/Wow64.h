#pragma once
// Whether this program is a 32-bit program running on 64-bit Windows (WOW64), where the registry
// and the system folder it sees by default are redirected views.

namespace vx::os {

// IsWow64Process of the running process; false (lastError() set) when the platform cannot tell.
bool isWow64Process(bool& wow64);

// Wow64DisableWow64FsRedirection and Wow64RevertWow64FsRedirection for the calling thread, so that
// the system folder is the native one; `state` is what the revert needs. Outside WOW64 there is
// nothing to turn off and the calls answer false. The Linux model's file system has no
// redirection; the model only keeps, per thread, whether it is turned off.
bool disableFileSystemRedirection(void*& state);
bool revertFileSystemRedirection(void* state);

} // namespace vx::os
