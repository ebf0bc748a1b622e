#pragma once
// The version resource of a file: the file version of its fixed file information.
//
// The Linux backend keeps a file's version resource in a sidecar file beside it, "<file>.version",
// holding the two 32-bit halves (most significant first) as 8 little-endian bytes; Windows-style
// separators in the path are taken as "/".

#include <cstdint>
#include <string>

namespace vx::os {

// GetFileVersionInfoSizeA, GetFileVersionInfoA and VerQueryValueA of "\": dwFileVersionMS and
// dwFileVersionLS. False with lastError() set (1813 when the file has no version resource).
bool fileVersion(const std::string& path, std::uint32_t& versionMs, std::uint32_t& versionLs);

} // namespace vx::os
