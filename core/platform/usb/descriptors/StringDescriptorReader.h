#pragma once
// Reading a string descriptor through the host: the length first, then the characters into a
// buffer of that length plus a terminator the core keeps. The host's characters are outside
// input: the text ends at the first zero within the buffer, whatever the host wrote.

#include "core/platform/usb/HostInterface.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::sys::usb {

// The narrow form of UTF-16 text up to its first zero or the count: ASCII characters kept,
// every other one "?".
std::string hostTextToNarrow(const char16_t* text, std::size_t count);

// Index 0 names the device's language table, not a string: the empty text, without a host
// call. A negative host status is thrown as _MUXCORE_STATUS.
std::string readStringDescriptor(const _MUXCOREDDI_USB& hostTable, void* hostDevice,
                                 std::uint8_t index);

} // namespace vx::sys::usb
