// Exits with getWindowsVersion() of the system root given as its first argument ("-" keeps the
// environment's). The version values are read once per process, so each system is classified by
// a process of its own.

#include "core/sys/win32/WindowsVersion.h"
#include "os/Testing.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 100;
    if (std::string(argv[1]) != "-")
        vx::os::testing::setSystemRoot(argv[1]);
    try {
        return vx::sys::win32::getWindowsVersion();
    } catch (...) {
        return 101;
    }
}
