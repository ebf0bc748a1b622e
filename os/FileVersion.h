#pragma once
// The version resource of a file: the file version of its fixed file information.
//
// The Linux backend keeps a file's version resource in a sidecar file of the file-system model
// (os/FileSystem.h) beside it, "<file>.version", holding the two 32-bit halves (most significant
// first) as 8 little-endian bytes.

#include <cstdint>
#include <string>

namespace vx::os {

// GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW of "\": dwFileVersionMS and
// dwFileVersionLS. False with lastError() set (1813 when the file has no version resource).
bool fileVersion(const std::wstring& path, std::uint32_t& versionMs, std::uint32_t& versionLs);

// One string of the version resource ("CompanyName", "ProductVersion", ...) in its first
// translation. False with lastError() set: 1813 when the file has no version resource or no
// translation, 1812 when the string is missing or empty, another error when the file cannot be
// read. The Linux backend reads the strings from the sidecar "<file>.strings" of the file-system
// model (os/FileSystem.h), one "Name=Text" line each, in UTF-8.
bool fileVersionText(const std::wstring& path, const std::wstring& name, std::wstring& text);

} // namespace vx::os
