#pragma once
// Removes one application profile from the NVIDIA driver settings, when the kit is there.

#include <string>

namespace vx::sys::install::NvidiaApi {

// Deletes the profile of that name and saves the settings; every failure of the kit is logged
// (a missing profile is none). Names longer than the kit's text are refused and logged.
void deleteProfile(const std::wstring& profileName);

} // namespace vx::sys::install::NvidiaApi
