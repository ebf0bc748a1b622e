#pragma once
// Whether a firmware folder or package may be trusted: only the system, the administrators and
// the installer's service account may write it, so no user can slip an image onto an adapter.

#include "core/sys/logger/Logged.h"

#include <string>

namespace vx::nazo::vx3::device {

// False, with a log line naming the reason, when the path cannot be checked or anyone else may
// write, delete or re-permission it.
bool onlyAdministratorsWrite(const sys::Logger::Logged& logger, const std::wstring& path);
// The same for a folder above the firmware folder: false when anyone else may rename, delete or
// replace it or what it holds. Adding new entries does not count, since every user may create
// folders in a drive's root.
bool onlyAdministratorsReplace(const sys::Logger::Logged& logger, const std::wstring& path);

} // namespace vx::nazo::vx3::device
