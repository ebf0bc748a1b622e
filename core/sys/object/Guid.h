#pragma once
// A Windows GUID: 16 bytes in the platform's layout, compared bytewise.

#include <cstdint>
#include <cstring>

namespace vx::sys {

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

} // namespace vx::sys
