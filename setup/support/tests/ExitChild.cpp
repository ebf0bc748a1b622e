// Ends at once with the 32-bit exit code given as its only argument.
#include "os/Process.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2)
        return 99;
    vx::os::process::exitProcess(static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)));
}
