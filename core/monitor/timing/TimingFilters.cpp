/*
 * Removes timings by active width in place; the version test comes first, so systems newer than
 * Vista return with the list untouched.
 */
#include "core/monitor/timing/TimingFilters.h"

#include "core/sys/win32/WindowsVersion.h"

#include <algorithm>

namespace vx::sys {

namespace {
constexpr int WidestActiveOnOldWindows = 3839;
}

void filterTimingsForOldWindows(std::vector<VideoTiming>& timings) {
    if (win32::getWindowsVersion() > win32::WindowsVista)
        return;
    std::erase_if(timings, [](const VideoTiming& timing) {
        return timing.horizontal.active > WidestActiveOnOldWindows;
    });
}

} // namespace vx::sys
