// vxhost: the host driver process as a program. Loads the driver core by path, drives it through
// its main job on a simulated adapter and prints what happened; the exit code is 0 only when
// every call gave the expected result.

#include "tools/vxhost/CoreLibrary.h"
#include "tools/vxhost/Scenario.h"

#include "os/Paths.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void usage() {
    std::cerr << "usage: vxhost [--library PATH] [--frames N] [--announce-wait MILLISECONDS]\n"
                 "  --library        the driver core (default: the one of this build tree)\n"
                 "  --frames         frames presented to each announced display (default 3)\n"
                 "  --announce-wait  how long to wait for displays after the adapter arrived "
                 "(default 500)\n";
}

// The core of the build tree this program belongs to, found from the program's own place.
std::string defaultLibrary() {
    std::string relative = VXHOST_DEFAULT_LIBRARY;
    for (char& c : relative) {
        if (c == '/')
            c = vx::os::pathSeparator();
    }
    const std::string program = vx::os::executablePath();
    const std::size_t cut = program.find_last_of(vx::os::pathSeparator());
    return cut == std::string::npos ? relative : vx::os::joinPath(program.substr(0, cut), relative);
}

bool parseNumber(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string library = defaultLibrary();
    vx::host::ScenarioOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        long number = 0;
        if (argument == "-h" || argument == "--help") {
            usage();
            return 0;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char* value = argv[++i];
        if (argument == "--library") {
            library = value;
        } else if (argument == "--frames" && parseNumber(value, number)) {
            options.frames = static_cast<int>(number);
        } else if (argument == "--announce-wait" && parseNumber(value, number)) {
            options.announceWait = std::chrono::milliseconds(number);
        } else {
            usage();
            return 2;
        }
    }

    std::string error;
    const std::unique_ptr<vx::host::CoreLibrary> core = vx::host::CoreLibrary::load(library, error);
    if (!core) {
        std::cerr << "vxhost: " << error << "\n";
        return 1;
    }
    std::cout << "vxhost: driver core " << library << "\n";
    return vx::host::runScenario(*core, options, std::cout) ? 0 : 1;
}
