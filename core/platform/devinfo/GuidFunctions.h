#pragma once
// The GUID functions of the Plug and Play services: the text form used in logs and the ordering
// of maps keyed by GUID, both as the system's UUID functions define them (fields compared in
// order as unsigned numbers, then the last eight bytes).

#include "core/sys/object/Guid.h"

#include <ostream>
#include <string>

namespace vx::sys::win32 {

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper case, without braces.
std::string guidText(const GUID& guid);
std::ostream& operator<<(std::ostream& stream, const GUID& guid);

// UuidCompare: -1, 0 or 1.
int compareGuids(const GUID& a, const GUID& b);

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return compareGuids(a, b) < 0; }
};

// The GUID of the os layer's byte form, and back.
GUID guidFromBytes(const std::uint8_t (&bytes)[16]);
void guidToBytes(const GUID& guid, std::uint8_t (&bytes)[16]);

} // namespace vx::sys::win32
