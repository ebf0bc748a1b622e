#pragma once
// Wide file and folder names as the UTF-8 bytes the Linux file system stores, and back.

#include <string>

namespace vx::os::linux_backend {

// A character that is no Unicode scalar value is written as U+FFFD.
std::string utf8Name(const std::wstring& wide);
// Bytes that are not valid UTF-8 come back as one character each of the same value.
std::wstring wideName(const std::string& text);

} // namespace vx::os::linux_backend
