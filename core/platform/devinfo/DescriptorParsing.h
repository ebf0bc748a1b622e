#pragma once
// Reading the answers of a USB hub's descriptor requests: the bytes come from the device and are
// checked against their own length fields and the bytes really returned before use.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vx::sys::win32::device {

// The size of the request header that precedes the descriptor in an answer.
constexpr std::size_t descriptorRequestHeaderSize = 12;

// The text of a string descriptor answer (request header and descriptor, `returned` bytes in
// all): used only when the descriptor's type is 3, its length byte is even and at least 2, and
// the answer holds exactly that many descriptor bytes. Characters outside ASCII become "?".
// Empty when any check fails.
std::string stringDescriptorText(const std::uint8_t* answer, std::size_t returned);

// The names of a configuration's interfaces (alternate setting 0), by interface number, read
// through `readString` for each non-zero string index. Empty when the configuration is
// malformed (a descriptor shorter than its kind needs or running past the end) or declares more
// interfaces than it holds.
std::map<std::uint32_t, std::string>
interfaceNamesOf(const std::uint8_t* configuration, std::size_t size,
                 const std::function<std::string(std::uint8_t)>& readString);

} // namespace vx::sys::win32::device
