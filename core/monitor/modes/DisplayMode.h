#pragma once
// What a monitor shows, without timing details: size, colour depth and refresh rate.

#include "core/pixel/geometry/Rotation.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vx::sys {

struct DisplayMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // 0 means any depth in filters and an absent depth in texts.
    std::int32_t bitsPerPixel = 0;
    // Whole hertz; 0 means any rate in filters and an absent one in texts.
    std::int32_t refresh = 0;

    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
    // By width, height, depth, refresh; every sorted mode list uses this order.
    bool operator<(const DisplayMode& other) const;

    // "%ldx%ldx%ld@%ld", for example 1920x1080x32@60.
    static std::string toString(const DisplayMode& mode);

    // Accepts the mode names ("SXGA", "vga", "1080p", ...; depth and refresh 0) and texts of the
    // form "%dx%dx%d@%d" with at least two numbers. "1280x1024@60" therefore has refresh 0: the
    // scan stops at the "@" where it expects "x". On false the mode is left unchanged.
    static bool parse(const std::string& text, DisplayMode& mode);

    static bool isIn(const DisplayMode& mode, const std::vector<DisplayMode>& list);

    // Swaps width and height for the rotations "90", "270" and the two diagonal flips; other
    // rotations (and values outside the eight) leave the mode unchanged.
    static void rotate(DisplayMode& mode, geometry::Rotation rotation);
};

std::ostream& operator<<(std::ostream& stream, const DisplayMode& mode);

using DisplayModes = std::vector<DisplayMode>;

namespace DisplayModeList {

// The mode texts separated by single spaces.
std::string toString(const DisplayModes& list);
void sortUnique(DisplayModes& list);
// A copy of the list with the extra modes appended, sorted and unique.
DisplayModes merged(const DisplayModes& list, const DisplayModes& extra);

} // namespace DisplayModeList

} // namespace vx::sys
