#pragma once
// File names for logs that must not overwrite one another.

#include <string>

namespace vx::sys::win32 {

// folder joined with prefix, four upper-case hexadecimal digits of a random number and
// "." extension, drawn again while a file of that name exists. After 65536 draws that all name
// existing files the last one is returned: the caller then overwrites rather than waits forever.
std::wstring makeUniqueFilePath(const std::wstring& folder, const std::wstring& prefix,
                                const std::wstring& extension);

// The user's temporary folder, ending with the separator; empty when it cannot be found.
std::wstring getTempPath();

} // namespace vx::sys::win32
