/*
 * Turns a byte budget into the size of one page, and compares two sets of layout parameters field
 * by field.
 */
#include "core/manager/PageLayoutParameters.h"

#include <stdexcept>

namespace vx::nazo {

namespace {
constexpr std::uint32_t pageGranule = 4096;
constexpr std::uint32_t smallPageLimit = 16u << 20;
constexpr std::uint32_t largePageLimit = 32u << 20;
} // namespace

PageLayoutParameters::PageLayoutParameters(std::uint32_t divisor, std::uint32_t count,
                                           std::uint32_t totalBytes, std::uint16_t alignment,
                                           std::uint16_t minimum)
    : pageCount(count), pitchAlignment(alignment), minimumPitch(minimum) {
    if (count == 0 || divisor == 0)
        throw std::invalid_argument("A page layout needs at least one page and a divisor");
    // The zero check has to come first, since both values divide here. With 100 MiB, 3 pages and
    // divisor 2 the share is 17476266, cut to 17473536, which becomes a 16 MiB page; a share under
    // 4096 becomes 0.
    const std::uint32_t share = (totalBytes / count / divisor) & ~(pageGranule - 1);
    if (share >= largePageLimit)
        pageSize = largePageLimit;
    else if (share >= smallPageLimit)
        pageSize = smallPageLimit;
    else
        pageSize = share;
}

bool PageLayoutParameters::equals(const PageLayoutParameters& other) const {
    return pageCount == other.pageCount && pageSize == other.pageSize &&
           pitchAlignment == other.pitchAlignment && minimumPitch == other.minimumPitch;
}

} // namespace vx::nazo
