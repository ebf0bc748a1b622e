#pragma once
// The stored form of an overscan compensation: the map "AdjustedDisplayMode" (entries
// "OriginalMode" and "AdjustedMode", modes as "WxH[xD[@F]]") and the map
// "AntiAutoAdjustingBorder" (entries "Thickness_H", "Thickness_V" and "Colour"). The outline is
// never stored.

#include "core/monitor/modes/DisplayModeOption.h"
#include "core/sys/option/Map.h"
#include "core/viewer/overscan/OverscanCompensation.h"

namespace vx::sys::option {
class DataStore;
}

namespace vx::viewer::nazo {

class OverscanOptions {
public:
    OverscanOptions();
    explicit OverscanOptions(const OverscanCompensation& compensation);
    OverscanOptions(const OverscanOptions& other);
    OverscanOptions& operator=(const OverscanOptions& other);

    // A stored map that lacks an entry reads as zero for it.
    OverscanCompensation read() const;
    // Every entry is set by the program (origin 5); entries a load dropped are made again.
    void write(const OverscanCompensation& compensation);

    void load(sys::option::DataStore& store);
    void save(sys::option::DataStore& store) const;

private:
    sys::option::Map<sys::option::DisplayMode> adjustedDisplayMode_;
    sys::option::Map<sys::option::Int> border_;
};

} // namespace vx::viewer::nazo
