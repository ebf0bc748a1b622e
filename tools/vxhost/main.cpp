// vxhost: the host driver process as a program. Loads the driver core by path, drives it through
// its main job on a simulated adapter and prints what happened; the exit code is 0 only when
// every call gave the expected result. With --stream it streams a moving desktop instead to
// adapters served by simulators on the network (`nazosim --offset HEX --adapters N`), one
// simulator per adapter from the given offset on.

#include "tools/vxhost/CoreLibrary.h"
#include "tools/vxhost/Scenario.h"
#include "tools/vxhost/StreamArguments.h"
#include "tools/vxhost/TcpAdapters.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// The exit code of a stream the core announced no display for, apart from a failed one.
constexpr int NoDisplayStatus = 3;

void usage() {
    std::cerr << "usage: vxhost [--library PATH] [--frames N] [--announce-wait MILLISECONDS]\n"
                 "       vxhost [--library PATH] --stream ADDRESS:OFFSET [--seconds N]\n"
                 "              [--resolution WxH] [--adapters N] [--fps N] [--no-replug]\n"
                 "  --library        the driver core (default: the one of this build tree)\n"
                 "  --frames         frames presented to each announced display (default 3)\n"
                 "  --announce-wait  how long to wait for displays after the adapter arrived "
                 "(default 500)\n"
                 "  --stream         stream a moving desktop to the simulators from that offset "
                 "(hexadecimal) on\n";
}

bool parseNumber(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string library = vx::host::CoreLibrary::besideProgram(VXHOST_DEFAULT_LIBRARY);
    vx::host::ScenarioOptions options;
    vx::host::StreamOptions stream;
    std::string simulator;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        long number = 0;
        if (argument == "-h" || argument == "--help") {
            usage();
            return 0;
        }
        if (argument == "--no-replug") {
            stream.replug = false;
            continue;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char* value = argv[++i];
        const std::optional<bool> streamOption =
            vx::host::applyStreamOption(argument, value, stream);
        if (streamOption) {
            if (!*streamOption) {
                usage();
                return 2;
            }
        } else if (argument == "--library") {
            library = value;
        } else if (argument == "--stream") {
            simulator = value;
        } else if (argument == "--frames" && parseNumber(value, number)) {
            options.frames = static_cast<int>(number);
        } else if (argument == "--announce-wait" && parseNumber(value, number)) {
            options.announceWait = std::chrono::milliseconds(number);
        } else {
            usage();
            return 2;
        }
    }
    std::uint32_t address = 0;
    std::uint16_t offset = 0;
    if (!simulator.empty() && !vx::host::parseSimulatorAddress(simulator, address, offset)) {
        std::cerr << "vxhost: --stream wants ADDRESS:OFFSET, for instance 127.0.0.1:7A\n";
        return 2;
    }

    std::string error;
    const std::unique_ptr<vx::host::CoreLibrary> core = vx::host::CoreLibrary::load(library, error);
    if (!core) {
        std::cerr << "vxhost: " << error << "\n";
        return 1;
    }
    std::cout << "vxhost: driver core " << library << "\n";
    if (simulator.empty())
        return vx::host::runScenario(*core, options, std::cout) ? 0 : 1;
    std::cout << "vxhost: streaming to " << stream.adapters << " adapter(s) at " << simulator
              << ", " << stream.width << "x" << stream.height << " asked, "
              << stream.framesPerSecond << " fps for " << stream.seconds << " s\n";
    vx::host::TcpAdapters adapters(address, offset);
    const vx::host::StreamOutcome outcome = vx::host::runStream(*core, adapters, stream, std::cout);
    if (outcome.noDisplay) {
        std::cout << "vxhost: the core announced no display for the simulated adapters\n";
        return NoDisplayStatus;
    }
    std::cout << (outcome.ok ? "vxhost: the stream ran to its end\n"
                             : "vxhost: the stream did not run to its end\n");
    return outcome.ok ? 0 : 1;
}
