// vxsoak: the soak of the driver core. Loads the core by path, streams to two simulated adapters
// in this process and unplugs, plugs in and stalls them at random for the time asked; prints the
// seed first and the counts at the end. The exit code is 0 only for a sound run. The core's log
// may grow to its largest size, so that the slow replugs of a long run can be traced in it.
//
//     vxsoak [--library PATH] [--seed N] [--seconds N] [--resolution WxH] [--fps N] [--no-stalls]
//            [--no-unplugs] [--known-faults] [--stall-forever] [--patience N]

#include "tools/nazosim/demo/MachineSettings.h"
#include "tools/nazosim/demo/Soak.h"
#include "tools/vxhost/CoreLibrary.h"
#include "tools/vxhost/StreamArguments.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <system_error>

namespace {

int usage() {
    std::cerr << "usage: vxsoak [--library PATH] [--seed N] [--seconds N] [--resolution WxH]\n"
                 "              [--fps N] [--no-stalls] [--no-unplugs] [--known-faults]\n"
                 "              [--stall-forever] [--patience N]\n";
    return 2;
}

bool parseCount(const std::string& text, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return !text.empty() && text[0] != '-' && end != text.c_str() && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    std::string library = vx::host::CoreLibrary::besideProgram(VXSOAK_DEFAULT_LIBRARY);
    vx::nazosim::SoakOptions options;
    options.seed = std::random_device()();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help") {
            usage();
            return 0;
        }
        if (option == "--no-stalls") {
            options.stalls = false;
            continue;
        }
        if (option == "--no-unplugs") {
            options.unplugs = false;
            continue;
        }
        if (option == "--stall-forever") {
            options.stallForever = true;
            continue;
        }
        if (option == "--known-faults") {
            options.toleratesKnownFaults = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        unsigned long long number = 0;
        if (option == "--library") {
            library = value;
        } else if (option == "--seed" && parseCount(value, number)) {
            options.seed = number;
        } else if (option == "--seconds" && parseCount(value, number) && number > 0) {
            options.seconds = static_cast<double>(number);
        } else if (option == "--resolution") {
            if (!vx::host::parseResolution(value, options.width, options.height))
                return usage();
        } else if (option == "--patience" && parseCount(value, number) && number > 0 &&
                   number <= 20) {
            options.patience = static_cast<int>(number);
            options.announceWait *= options.patience;
            options.hangLimit *= options.patience;
        } else if (option == "--fps" && parseCount(value, number) && number > 0 && number <= 240) {
            options.framesPerSecond = static_cast<int>(number);
        } else {
            return usage();
        }
    }
    const std::string machine = vx::nazosim::chooseMemoryMachine();
    if (!machine.empty())
        std::cout << "vxsoak: machine folder (settings, the core's log) " << machine << "\n";
    if (!vx::nazosim::keepLongLog())
        std::cerr << "vxsoak: the core's log size could not be raised; its log starts again at "
                     "every MiB\n";
    std::string error;
    const std::unique_ptr<vx::host::CoreLibrary> core = vx::host::CoreLibrary::load(library, error);
    if (!core) {
        std::cerr << "vxsoak: " << error << "\n";
        return 1;
    }
    std::cout << "vxsoak: driver core " << library << "\n";
    const vx::nazosim::SoakCounts counts = vx::nazosim::runSoak(*core, options, std::cout);
    const bool passed = vx::nazosim::soakPassed(counts, options);
    std::cout << (passed ? "vxsoak: the run was sound\n" : "vxsoak: the run was NOT sound\n");
    // A sound run's folder goes; an unsound one's stays for its log.
    if (passed && !machine.empty()) {
        std::error_code failure;
        if (std::filesystem::remove_all(machine, failure) == static_cast<std::uintmax_t>(-1))
            std::cerr << "vxsoak: cannot remove " << machine << ": " << failure.message() << "\n";
    }
    return passed ? 0 : 1;
}
