/*
 * Filters mode lists by depth, refresh and size, and picks the one mode that best serves a
 * request. Selection works in two steps: it first settles on a target size under the policy, then
 * looks among the candidates of that size for the closest depth and refresh. Both steps go through
 * filterModes and count on its sorted result, where the front is the smallest mode and the back
 * the largest.
 */
#include "core/monitor/modes/DisplayModeSelection.h"

#include "core/monitor/ContractCheck.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>

namespace vx::sys {
namespace {

// For a reference of 1280x1024, Crossing keeps 1440x900 (wider but lower) and 1280x720 (equal
// width), and rejects 1920x1200 and 1024x768.
bool passesPolicy(const DisplayMode& mode, std::int32_t width, std::int32_t height,
                  std::int32_t policy) {
    switch (policy & 0x0F) {
    case Crossing:
        return !((mode.width > width && mode.height > height) ||
                 (mode.width < width && mode.height < height));
    case AtMost:
        return mode.width <= width && mode.height <= height;
    case SameSize:
        return mode.width == width && mode.height == height;
    default:
        return mode.width >= width && mode.height >= height;
    }
}

// Zero depth and refresh make filterModes match on size alone.
DisplayMode sizeOnly(const DisplayMode& mode) {
    return {mode.width, mode.height, 0, 0};
}

} // namespace

DisplayModes defaultDisplayModes() {
    return {
        {640, 480, 16, 60},   {800, 600, 16, 60},   {800, 600, 16, 72},   {800, 600, 16, 75},
        {1024, 768, 16, 60},  {1280, 1024, 16, 60}, {1440, 900, 16, 60},  {1680, 1050, 16, 60},
        {1600, 1200, 16, 60}, {1920, 1200, 16, 60}, {2048, 1152, 16, 60}, {768, 576, 16, 50},
        {768, 576, 16, 60},   {720, 480, 16, 60},   {1280, 720, 16, 50},  {1280, 720, 16, 60},
        {1366, 768, 16, 60},  {1920, 1080, 16, 50}, {1920, 1080, 16, 60},
    };
}

DisplayModes filterModes(const DisplayModes& list, const DisplayMode& reference,
                         std::int32_t policy) {
    DisplayModes kept;
    for (const DisplayMode& mode : list) {
        // The floor of 16 bits applies whatever the reference says, so a list mode with depth 0 is
        // never kept.
        if (mode.bitsPerPixel >= 16 &&
            (reference.bitsPerPixel == 0 || mode.bitsPerPixel == reference.bitsPerPixel) &&
            (reference.refresh == 0 || mode.refresh == reference.refresh))
            kept.push_back(mode);
    }
    std::stable_sort(kept.begin(), kept.end());
    DisplayModes result;
    for (const DisplayMode& mode : kept) {
        if (passesPolicy(mode, reference.width, reference.height, policy))
            result.push_back(mode);
    }
    return result;
}

DisplayMode selectDisplayMode(const DisplayModes& list, const DisplayMode& wanted,
                              std::int32_t policy, const DisplayMode& lowerBound) {
    if (!VX_MONITOR_CHECK(!list.empty()))
        throw ErrorCodeException(3);

    const DisplayMode zero{};
    // A zero bound keeps the whole list in the caller's order; a real bound gives a sorted list
    // without modes below 16 bits.
    const DisplayModes candidates =
        lowerBound == zero ? list : filterModes(list, sizeOnly(lowerBound), AtLeast);
    const DisplayModes fitting = filterModes(candidates, sizeOnly(wanted), policy);
    // A single fit is returned at once, even if its depth or refresh differs from the wanted one.
    if (fitting.size() == 1)
        return fitting.front();

    const std::int32_t kind = policy & 0x0F;
    DisplayMode target;
    if (!fitting.empty()) {
        if (kind == Crossing) {
            // An exact size wins under Crossing; otherwise the first fit in sorted order, the
            // narrowest, sets the target.
            const DisplayModes same = filterModes(fitting, sizeOnly(wanted), SameSize);
            target = same.empty() ? fitting.front() : same.front();
        } else if (kind == AtMost) {
            // The largest mode that does not exceed the wanted size.
            target = fitting.back();
        } else {
            // The smallest mode that still covers the wanted size.
            target = fitting.front();
        }
    } else {
        if (candidates.empty())
            return list.back();
        if (kind == Crossing) {
            const DisplayModes smaller = filterModes(list, sizeOnly(wanted), AtMost);
            target = smaller.empty() ? candidates.front() : smaller.back();
        } else if (kind == AtMost) {
            target = candidates.front();
        } else {
            target = candidates.back();
        }
    }

    // All modes found share one size, so the last one has the highest depth and, within that
    // depth, the highest refresh.
    const auto lastOfTargetSize = [&](std::int32_t depth, std::int32_t refresh, DisplayMode& out) {
        const DisplayModes found =
            filterModes(candidates, {target.width, target.height, depth, refresh}, SameSize);
        if (found.empty())
            return false;
        out = found.back();
        return true;
    };
    DisplayMode chosen;
    if (lastOfTargetSize(wanted.bitsPerPixel, wanted.refresh, chosen))
        return chosen;
    // Wanting 1920x1080x32@60 where that size exists only as x24@60 and x16@60 gives the 24-bit
    // mode.
    if (wanted.bitsPerPixel == 32 && lastOfTargetSize(24, wanted.refresh, chosen))
        return chosen;
    // Gives up the rate before the depth: the wanted depth is kept here and dropped only in the
    // next step.
    if (wanted.refresh != 0 && lastOfTargetSize(wanted.bitsPerPixel, 0, chosen))
        return chosen;
    if (lastOfTargetSize(0, 0, chosen))
        return chosen;
    return list.back();
}

} // namespace vx::sys
