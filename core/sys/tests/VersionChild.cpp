// Exits with getWindowsVersion() of the system root given as its first argument, or with
// "filter": the number of timings that the old-Windows filter keeps of a 3840 x 2160 and a
// 2560 x 1600 one. The version values are read once per process, so each system is classified by
// a process of its own.

#include "core/sys/win32/TimingFilters.h"
#include "core/sys/win32/WindowsVersion.h"
#include "os/Testing.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3)
        return 100;
    if (std::string(argv[1]) != "-")
        vx::os::testing::setSystemRoot(argv[1]);
    try {
        if (argc == 3 && std::string(argv[2]) == "filter") {
            std::vector<vx::sys::VideoTiming> timings = {{3840, 2160, 60}, {2560, 1600, 60}};
            vx::sys::filterTimingsForOldWindows(timings);
            return static_cast<int>(timings.size());
        }
        return vx::sys::win32::getWindowsVersion();
    } catch (...) {
        return 101;
    }
}
