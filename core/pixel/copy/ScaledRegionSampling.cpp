#include "core/pixel/copy/ScaledRegionSampling.h"

#include "core/pixel/format/ColourKernels.h"
#include "core/sys/cpu/CpuFeatures.h"

#include <algorithm>

namespace vx::sys {

ColumnPeriod findColumnPeriod(const std::int32_t* columns, std::int32_t count) {
    ColumnPeriod best;
    for (std::int32_t groups = 1; groups <= ColumnPeriod::maxGroups; ++groups) {
        const std::int32_t length = 8 * groups;
        // A longer period is looked for only while it could win back more than a group or two:
        // a table that stops repeating near its end (a clamped last column) would otherwise be
        // walked once for every period.
        if (count < 2 * length || count / 8 * 8 - best.count < 16)
            break;
        const std::int32_t step = columns[length] - columns[0];
        std::int32_t i = length;
        while (i < count && columns[i] == columns[i - length] + step)
            ++i;
        const std::int32_t covered = i / 8 * 8;
        if (covered < 2 * length || covered <= best.count)
            continue;
        // Every later group is one of the first period's moved along, so the first period's
        // groups give the window of all of them.
        std::int32_t window = 0;
        for (const std::int32_t* group = columns; group < columns + length; group += 8) {
            const auto [low, high] = std::minmax_element(group, group + 8);
            window = std::max(window, *high - *low + 1);
        }
        if (window > 16)
            continue;
        best = {groups, step, covered, window};
    }
    return best;
}

void sampleRow32(const std::uint8_t* row, std::int32_t rowWidth, const std::int32_t* columns,
                 const ColumnPeriod& period, std::uint8_t* out, std::int32_t count) {
    if (cpuHasSse2 && cpuHasAvx2)
        return avx2::sampleRow32(row, rowWidth, columns, period, out, count);
    pixel::samplePixels32(row, columns, out, count);
}

} // namespace vx::sys
