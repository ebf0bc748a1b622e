#pragma once
// Test hooks of the NVAPI model (os/NvApi.h). Only tests include this header. Where the backend
// has no model every hook answers false or nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::testing {

// The saved profiles of the driver settings; replaces what was there and forgets faults and
// recorded calls.
bool setNvApiProfiles(const std::vector<std::u16string>& names);
// The saved profiles now.
std::vector<std::u16string> nvApiProfiles();
// Makes the named call ("NvAPI_Initialize", "NvAPI_DRS_LoadSettings", ...) answer the status.
bool failNvApiCall(const std::string& call, std::int32_t status);
// The calls made so far, oldest first, by name.
std::vector<std::string> nvApiCalls();

} // namespace vx::os::testing
