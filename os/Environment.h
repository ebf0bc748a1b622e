#pragma once
// The process's environment variables.

#include <string>

namespace vx::os {

// GetEnvironmentVariableW: false (203) when the variable is not set or is empty.
bool environmentVariable(const std::wstring& name, std::wstring& value);
// SetEnvironmentVariableW for this process and the programs it starts afterwards.
bool setEnvironmentVariable(const std::wstring& name, const std::wstring& value);

} // namespace vx::os
