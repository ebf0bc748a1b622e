/*
 * Formats GUIDs as text, orders them and converts them to and from the 16 raw bytes that the os
 * layer takes.
 */
#include "core/platform/devinfo/GuidFunctions.h"

#include <cstdio>
#include <cstring>

namespace vx::sys::win32 {

std::string guidText(const GUID& guid) {
    // Holds 32 hex digits, four hyphens and the terminating NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                  static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::ostream& operator<<(std::ostream& stream, const GUID& guid) {
    return stream << guidText(guid);
}

int compareGuids(const GUID& a, const GUID& b) {
    // Comparing whole structs with memcmp would go wrong on little-endian machines: 0x00000100 is
    // stored as 00 01 00 00 and would sort before 0x00000001.
    if (a.Data1 != b.Data1) {
        return a.Data1 < b.Data1 ? -1 : 1;
    }
    if (a.Data2 != b.Data2) {
        return a.Data2 < b.Data2 ? -1 : 1;
    }
    if (a.Data3 != b.Data3) {
        return a.Data3 < b.Data3 ? -1 : 1;
    }
    const int rest = std::memcmp(a.Data4, b.Data4, sizeof a.Data4);
    // memcmp promises only a sign, so the result is brought to -1, 0 or 1.
    return rest < 0 ? -1 : (rest > 0 ? 1 : 0);
}

GUID guidFromBytes(const std::uint8_t (&bytes)[16]) {
    GUID guid;
    // The bytes are in memory order, not text order: on a little-endian machine Data1 starts with
    // its lowest byte.
    std::memcpy(&guid, bytes, sizeof guid);
    return guid;
}

void guidToBytes(const GUID& guid, std::uint8_t (&bytes)[16]) {
    std::memcpy(bytes, &guid, sizeof guid);
}

} // namespace vx::sys::win32
