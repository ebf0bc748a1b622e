#pragma once
// What a page layout is made from: the number and size of the pages and the pitch rules.

#include <cstdint>

namespace vx::nazo {

struct PageLayoutParameters {
    std::uint32_t pageCount = 1;
    std::uint32_t pageSize = 0;       // pages lie back to back from offset 0
    std::uint16_t pitchAlignment = 0; // 0 for none
    std::uint16_t minimumPitch = 0;

    PageLayoutParameters() = default;
    PageLayoutParameters(std::uint32_t count, std::uint32_t size, std::uint16_t alignment,
                         std::uint16_t minimum)
        : pageCount(count), pageSize(size), pitchAlignment(alignment), minimumPitch(minimum) {}
    // The pages share totalBytes / divisor: the share is cut down to a multiple of 4096, and a
    // page of 16 MiB or more is exactly 16 MiB, of 32 MiB or more exactly 32 MiB. A count or a
    // divisor of 0 is refused with std::invalid_argument.
    PageLayoutParameters(std::uint32_t divisor, std::uint32_t count, std::uint32_t totalBytes,
                         std::uint16_t alignment, std::uint16_t minimum);

    bool equals(const PageLayoutParameters& other) const;
    bool differs(const PageLayoutParameters& other) const { return !equals(other); }
};

} // namespace vx::nazo
