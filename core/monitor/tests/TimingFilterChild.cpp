// Exits with the number of timings that the old-Windows filter keeps of a 3840 x 2160 and a
// 2560 x 1600 one, on the system root given as its only argument. The version values are read
// once per process, so each system is filtered by a process of its own.

#include "core/monitor/timing/TimingFilters.h"
#include "os/Testing.h"

#include <vector>

int main(int argc, char** argv) {
    if (argc != 2)
        return 100;
    vx::os::testing::setSystemRoot(argv[1]);
    try {
        std::vector<vx::sys::VideoTiming> timings = {{3840, 2160, 60}, {2560, 1600, 60}};
        vx::sys::filterTimingsForOldWindows(timings);
        return static_cast<int>(timings.size());
    } catch (...) {
        return 101;
    }
}
