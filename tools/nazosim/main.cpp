// nazosim: a simulated adapter on this machine's loopback, for a host that opens the device
// "VX_TCP_NAZOSIM_127.0.0.1_<offset>", or with --pipe the device whose path ends in NAME (for
// instance "VX_PIPE_NAZOSIM_7").
//
//     nazosim [--description FILE | --resolution WxH] [--offset HEX [--adapters N] | --pipe NAME]
//             [--seconds N] [--linger N] [--pictures FOLDER] [--network ADDRESS[:PORT]]
//
// Without a description it is a two-output adapter with one 1920 x 1080 monitor; --resolution
// gives it the demonstration's two monitors of that native size instead (on a Pexa adapter,
// which sends its pictures on the one OUT endpoint these channels carry). With --adapters N it
// is N adapters, at the offsets HEX to HEX + N - 1. Each serves one host at a time for N seconds
// (for ever without --seconds), or with --linger until every host that came has been gone for N
// seconds, then writes what each head shows as FOLDER/head<stream>.png
// (FOLDER/adapter<i>-head<stream>.png past the first adapter). A description with a network path
// ("network a.b.c.d", or --network) makes each TCP adapter report one there and take its streams
// over it. With --firmware VERSION[:ID] (for instance 1.2.0:PEXA0001) each TCP adapter is also in
// DFU-capable state on control port 50400 plus its offset, where a host opening the device for
// firmware download finds it running that version (with --pipe on the pipes NAME"_CONTROL_OUT_DFU"
// and NAME"_CONTROL_IN_DFU"); a package downloaded there is announced and the adapter then runs
// the package's version.

#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/DfuPipeSimulator.h"
#include "tools/nazosim/DfuTcpSimulator.h"
#include "tools/nazosim/PipeSimulator.h"
#include "tools/nazosim/PngPicture.h"
#include "tools/nazosim/TcpSimulator.h"
#include "tools/vxhost/StreamArguments.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

int usage() {
    std::fprintf(stderr, "usage: nazosim [--description FILE | --resolution WxH] "
                         "[--offset HEX [--adapters N] | --pipe NAME] [--seconds N] "
                         "[--linger N] [--pictures FOLDER] [--network ADDRESS[:PORT]] "
                         "[--firmware VERSION[:ID]]\n");
    return 2;
}

// The tick runs every tenth of a second.
void waitFor(long seconds, const std::function<void()>& tick) {
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (seconds < 0 || std::chrono::steady_clock::now() < end) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Stops the simulator and writes its heads' pictures with that prefix; false when one could not
// be written.
template <class Simulator>
bool finish(Simulator& simulator, const vx::nazosim::Adapter& adapter, const std::string& prefix) {
    simulator.stop();
    bool written = true;
    if (prefix.empty())
        return written;
    simulator.withLink([&](vx::nazosim::PacketLink& link) {
        for (const auto& [stream, head] : link.heads()) {
            const std::string path = prefix + "head" + std::to_string(stream) + ".png";
            // What the monitor shows: the picture's rows beyond the head's mode are tile padding.
            vx::nazo::vx3::encoder::test::Picture shown = head.picture();
            shown.height = adapter.visibleHeight(shown.width, shown.height);
            shown.rgb.resize(static_cast<std::size_t>(shown.width) * shown.height * 3);
            std::string error;
            if (!vx::nazosim::writePng(shown, path, error)) {
                std::fprintf(stderr, "nazosim: %s: %s\n", path.c_str(), error.c_str());
                written = false;
            }
        }
    });
    return written;
}

// Until the time is up, or, lingering, until the hosts that came have been gone that long.
// The tick runs every tenth of a second.
void serveTcp(const std::vector<std::unique_ptr<vx::nazosim::TcpSimulator>>& simulators,
              long seconds, long linger, const std::function<void()>& tick) {
    std::fflush(stdout);
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    auto lastHost = Clock::now();
    for (;;) {
        if (seconds >= 0 && Clock::now() >= end)
            return;
        bool served = false;
        bool connected = false;
        for (const auto& simulator : simulators) {
            served = served || simulator->served();
            connected = connected || simulator->hostConnected();
        }
        if (connected || !served)
            lastHost = Clock::now();
        else if (linger >= 0 && Clock::now() - lastHost >= std::chrono::seconds(linger))
            return;
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// "1.2.0" or "1.2.0:PEXA0001" (the identifier at most 8 printable characters).
bool parseFirmware(const std::string& text, vx::nazosim::DfuDescription& description) {
    const std::size_t colon = text.find(':');
    const std::string version = text.substr(0, colon);
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    char end = 0;
    if (std::sscanf(version.c_str(), "%u.%u.%u%c", &major, &minor, &patch, &end) != 3 ||
        major > 255 || minor > 255 || patch > 255)
        return false;
    description.running = {static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor),
                           static_cast<std::uint8_t>(patch)};
    description.earliest = {0, 0, 0};
    if (colon != std::string::npos) {
        const std::string id = text.substr(colon + 1);
        if (id.empty() || id.size() > 8)
            return false;
        for (const char c : id)
            if (c < 0x20 || c > 0x7E)
                return false;
        description.firmwareId = id;
    }
    return true;
}

std::string picturePrefix(const std::string& folder, std::size_t adapter) {
    if (folder.empty())
        return folder;
    return adapter == 0 ? folder + "/" : folder + "/adapter" + std::to_string(adapter) + "-";
}

} // namespace

int main(int argc, char** argv) {
    std::string descriptionFile;
    std::string pictures;
    std::string pipe;
    unsigned long offset = 0;
    unsigned long adapters = 1;
    int width = 0;
    int height = 0;
    long seconds = -1;
    long linger = -1;
    std::string network;
    std::string firmware;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        try {
            if (option == "--description")
                descriptionFile = value;
            else if (option == "--offset")
                offset = std::stoul(value, nullptr, 16);
            else if (option == "--seconds")
                seconds = std::stol(value);
            else if (option == "--linger")
                linger = std::stol(value);
            else if (option == "--pipe")
                pipe = value;
            else if (option == "--pictures")
                pictures = value;
            else if (option == "--network")
                network = value;
            else if (option == "--firmware")
                firmware = value;
            else if (option == "--adapters")
                adapters = std::stoul(value);
            else if (option == "--resolution") {
                if (!vx::host::parseResolution(value, width, height))
                    return usage();
            } else
                return usage();
        } catch (const std::exception&) {
            return usage();
        }
    }
    if (adapters < 1 || adapters > 8 || (adapters > 1 && !pipe.empty()))
        return usage();
    vx::nazosim::DfuDescription dfuDescription;
    if (!firmware.empty() && !parseFirmware(firmware, dfuDescription))
        return usage();
    if (offset + adapters - 1 > 0xFFFF - (firmware.empty() ? 50300UL : 50400UL)) {
        std::fprintf(stderr, "nazosim: offset %lx leaves no ports\n", offset);
        return 2;
    }

    vx::nazosim::AdapterDescription description =
        width != 0 ? vx::nazosim::demoAdapterDescription(width, height)
                   : vx::nazosim::defaultAdapterDescription();
    // The TCP and pipe channels carry every OUT endpoint as one stream, and the largest
    // adapters send their pictures on endpoints of their own: the demonstration's adapter is
    // therefore of the first family, which sends everything on one endpoint.
    if (width != 0)
        description.chipFamily = 0;
    if (!descriptionFile.empty()) {
        std::ifstream file(descriptionFile);
        if (!file) {
            std::fprintf(stderr, "nazosim: cannot read %s\n", descriptionFile.c_str());
            return 1;
        }
        std::stringstream text;
        text << file.rdbuf();
        std::string error;
        const auto parsed = vx::nazosim::parseAdapterDescription(text.str(), error);
        if (!parsed) {
            std::fprintf(stderr, "nazosim: %s: %s\n", descriptionFile.c_str(), error.c_str());
            return 1;
        }
        description = *parsed;
    }
    if (!network.empty() && (!vx::nazosim::parseNetworkPath(network, description.networkAddress,
                                                            description.networkPort) ||
                             description.networkAddress == 0))
        return usage();

    std::vector<std::unique_ptr<vx::nazosim::DfuAdapter>> dfuModels;
    std::vector<int> downloadsSeen;
    // A finished download is announced once; the adapter then runs what it was given.
    const auto announceDownloads = [&] {
        for (std::size_t i = 0; i < dfuModels.size(); ++i) {
            const int downloads = dfuModels[i]->downloads();
            if (downloads == downloadsSeen[i])
                continue;
            downloadsSeen[i] = downloads;
            const vx::sys::VersionTriple running = dfuModels[i]->running();
            std::printf("nazosim: adapter %zu took a firmware package of %zu bytes and runs "
                        "%u.%u.%u\n",
                        i, dfuModels[i]->received().size(), unsigned{running.first},
                        unsigned{running.second}, unsigned{running.third});
            std::fflush(stdout);
        }
    };
    const auto announceFirmware = [&](const std::string& where) {
        const vx::sys::VersionTriple running = dfuModels.back()->running();
        std::printf("nazosim: DFU-capable on %s, firmware %u.%u.%u\n", where.c_str(),
                    unsigned{running.first}, unsigned{running.second}, unsigned{running.third});
    };

    if (!pipe.empty()) {
        if (description.networkAddress != 0) {
            std::fprintf(stderr, "nazosim: a network path is served with the TCP channels only\n");
            return 2;
        }
        vx::nazosim::Adapter adapter(description);
        vx::nazosim::PipeSimulator simulator(adapter, pipe);
        if (!simulator.listening()) {
            std::fprintf(stderr, "nazosim: the pipes of %s cannot be made\n", pipe.c_str());
            return 1;
        }
        std::unique_ptr<vx::nazosim::DfuPipeSimulator> dfuSimulator;
        if (!firmware.empty()) {
            dfuModels.push_back(std::make_unique<vx::nazosim::DfuAdapter>(dfuDescription));
            downloadsSeen.push_back(0);
            dfuSimulator = std::make_unique<vx::nazosim::DfuPipeSimulator>(*dfuModels.back(), pipe);
            if (!dfuSimulator->listening()) {
                std::fprintf(stderr, "nazosim: the DFU pipes of %s cannot be made\n", pipe.c_str());
                return 1;
            }
            announceFirmware(pipe);
        }
        std::printf("nazosim: serving %s\n", pipe.c_str());
        waitFor(seconds, announceDownloads);
        dfuSimulator.reset();
        return finish(simulator, adapter, picturePrefix(pictures, 0)) ? 0 : 1;
    }
    std::vector<std::unique_ptr<vx::nazosim::Adapter>> models;
    std::vector<std::unique_ptr<vx::nazosim::TcpSimulator>> simulators;
    std::vector<std::unique_ptr<vx::nazosim::DfuTcpSimulator>> dfuSimulators;
    for (unsigned long i = 0; i < adapters; ++i) {
        if (!firmware.empty()) {
            dfuModels.push_back(std::make_unique<vx::nazosim::DfuAdapter>(dfuDescription));
            dfuSimulators.push_back(std::make_unique<vx::nazosim::DfuTcpSimulator>(
                *dfuModels.back(), static_cast<std::uint16_t>(offset + i)));
            downloadsSeen.push_back(0);
            if (!dfuSimulators.back()->listening()) {
                std::fprintf(stderr, "nazosim: the DFU port of offset %lx is taken\n", offset + i);
                return 1;
            }
            char where[48];
            std::snprintf(where, sizeof where, "VX_TCP_NAZOSIM_127.0.0.1_%lX", offset + i);
            announceFirmware(where);
        }
        models.push_back(std::make_unique<vx::nazosim::Adapter>(description));
        simulators.push_back(std::make_unique<vx::nazosim::TcpSimulator>(
            *models.back(), static_cast<std::uint16_t>(offset + i)));
        if (!simulators.back()->listening()) {
            std::fprintf(stderr, "nazosim: the ports of offset %lx are taken\n", offset + i);
            return 1;
        }
        std::string error;
        if (description.networkAddress != 0 &&
            !simulators.back()->openNetwork(description.networkAddress, description.networkPort,
                                            error)) {
            std::fprintf(stderr, "nazosim: no network path: %s\n", error.c_str());
            return 1;
        }
        if (simulators.back()->network() != nullptr)
            std::printf("nazosim: network path %s\n", simulators.back()->network()->text().c_str());
        std::printf("nazosim: serving VX_TCP_NAZOSIM_127.0.0.1_%lX\n", offset + i);
    }
    serveTcp(simulators, seconds, linger, announceDownloads);
    dfuSimulators.clear();
    bool written = true;
    for (std::size_t i = 0; i < simulators.size(); ++i)
        written = finish(*simulators[i], *models[i], picturePrefix(pictures, i)) && written;
    // The simulators let go of their adapters before the adapters go.
    simulators.clear();
    return written ? 0 : 1;
}
