// nazosim: a simulated adapter on this machine's loopback, for a host that opens the device
// "VX_TCP_NAZOSIM_127.0.0.1_<offset>", or with --pipe the device whose path ends in NAME (for
// instance "VX_PIPE_NAZOSIM_7").
//
//     nazosim [--description FILE] [--offset HEX | --pipe NAME] [--seconds N] [--pictures FOLDER]
//
// Without a description it is a two-output adapter with one 1920 x 1080 monitor. It serves one
// host at a time for N seconds (for ever without --seconds), then writes what each head shows
// as FOLDER/head<stream>.png.

#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/PipeSimulator.h"
#include "tools/nazosim/PngPicture.h"
#include "tools/nazosim/TcpSimulator.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

int usage() {
    std::fprintf(stderr, "usage: nazosim [--description FILE] [--offset HEX | --pipe NAME] "
                         "[--seconds N] [--pictures FOLDER]\n");
    return 2;
}

template <class Simulator>
int serve(Simulator& simulator, long seconds, const std::string& pictures) {
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (seconds < 0 || std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    simulator.stop();
    int status = 0;
    if (pictures.empty())
        return status;
    simulator.withLink([&](vx::nazosim::PacketLink& link) {
        for (const auto& [stream, head] : link.heads()) {
            const std::string path = pictures + "/head" + std::to_string(stream) + ".png";
            std::string error;
            if (!vx::nazosim::writePng(head.picture(), path, error)) {
                std::fprintf(stderr, "nazosim: %s: %s\n", path.c_str(), error.c_str());
                status = 1;
            }
        }
    });
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::string descriptionFile;
    std::string pictures;
    std::string pipe;
    unsigned long offset = 0;
    long seconds = -1;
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
            else if (option == "--pipe")
                pipe = value;
            else if (option == "--pictures")
                pictures = value;
            else
                return usage();
        } catch (const std::exception&) {
            return usage();
        }
    }
    if (offset > 0xFFFF - 50300) {
        std::fprintf(stderr, "nazosim: offset %lx leaves no ports\n", offset);
        return 2;
    }

    vx::nazosim::AdapterDescription description = vx::nazosim::defaultAdapterDescription();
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

    vx::nazosim::Adapter adapter(description);
    if (!pipe.empty()) {
        vx::nazosim::PipeSimulator simulator(adapter, pipe);
        if (!simulator.listening()) {
            std::fprintf(stderr, "nazosim: the pipes of %s cannot be made\n", pipe.c_str());
            return 1;
        }
        std::printf("nazosim: serving %s\n", pipe.c_str());
        return serve(simulator, seconds, pictures);
    }
    vx::nazosim::TcpSimulator simulator(adapter, static_cast<std::uint16_t>(offset));
    if (!simulator.listening()) {
        std::fprintf(stderr, "nazosim: the ports of offset %lx are taken\n", offset);
        return 1;
    }
    std::printf("nazosim: serving VX_TCP_NAZOSIM_127.0.0.1_%lX\n", offset);
    return serve(simulator, seconds, pictures);
}
