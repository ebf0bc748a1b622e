#pragma once
// Globally unique identifiers: 16 bytes in the platform's GUID layout (a 32-bit, two 16-bit
// little-endian fields, then 8 bytes) and their 36-character text form.

#include <cstdint>
#include <string>

namespace vx::os::uuid {

// UuidCreate: a new random (version 4) identifier.
bool create(std::uint8_t (&bytes)[16]);
// UuidToStringA: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case as the platform writes it.
std::string toString(const std::uint8_t (&bytes)[16]);
// UuidFromStringA: exactly that form, digits of either case; false for anything else.
bool fromString(const std::string& text, std::uint8_t (&bytes)[16]);

} // namespace vx::os::uuid
