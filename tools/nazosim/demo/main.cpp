// vxdemo: the product's main job on this machine. Loads the driver core by path, plugs in
// simulated adapters (each two outputs with monitors attached) whose firmware model runs in this
// process, streams a moving desktop to every display the core announces, unplugs midway and plugs
// in again, and reports what the displays showed; writes the last frames as presented and as
// displayed, and a contact sheet, as PNG files.
//
//     vxdemo [--library PATH] [--seconds N] [--resolution WxH] [--adapters N] [--fps N]
//            [--no-replug] [--pictures FOLDER] [--network]

#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/demo/ContactSheet.h"
#include "tools/nazosim/demo/InProcessAdapters.h"
#include "tools/vxhost/CoreLibrary.h"
#include "tools/vxhost/StreamArguments.h"
#include "tools/vxhost/StreamJob.h"

#include "os/Paths.h"

#include <iostream>
#include <string>

namespace {

// The exit code of a stream the core announced no display for, apart from a failed one; the
// --network refusal shares it.
constexpr int NoDisplayStatus = 3;

int usage() {
    std::cerr << "usage: vxdemo [--library PATH] [--seconds N] [--resolution WxH] [--adapters N]\n"
                 "              [--fps N] [--no-replug] [--pictures FOLDER] [--network]\n";
    return 2;
}

std::string defaultLibrary() {
    std::string relative = VXDEMO_DEFAULT_LIBRARY;
    for (char& c : relative) {
        if (c == '/')
            c = vx::os::pathSeparator();
    }
    const std::string program = vx::os::executablePath();
    const std::size_t cut = program.find_last_of(vx::os::pathSeparator());
    return cut == std::string::npos ? relative : vx::os::joinPath(program.substr(0, cut), relative);
}

} // namespace

int main(int argc, char** argv) {
    std::string library = defaultLibrary();
    std::string pictures;
    vx::host::StreamOptions options;
    options.seconds = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-h" || option == "--help") {
            usage();
            return 0;
        }
        if (option == "--no-replug") {
            options.replug = false;
            continue;
        }
        if (option == "--network") {
            // The core sends an adapter's streams over the network only when the adapter reports
            // a private address of one of this host's own networks (never loopback), and the
            // simulator has no datagram receiver for it.
            std::cerr << "vxdemo: --network: the network transport cannot be reached from the "
                         "host's USB services on loopback\n";
            return NoDisplayStatus;
        }
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (option == "--library") {
            library = value;
            continue;
        }
        if (option == "--pictures") {
            pictures = value;
            continue;
        }
        const std::optional<bool> applied = vx::host::applyStreamOption(option, value, options);
        if (!applied || !*applied)
            return usage();
    }

    std::string error;
    const std::unique_ptr<vx::host::CoreLibrary> core = vx::host::CoreLibrary::load(library, error);
    if (!core) {
        std::cerr << "vxdemo: " << error << "\n";
        return 1;
    }
    std::cout << "vxdemo: driver core " << library << "\n"
              << "vxdemo: " << options.adapters << " simulated adapter(s), " << options.width << "x"
              << options.height << " asked, " << options.framesPerSecond << " fps for "
              << options.seconds << " s\n";
    vx::nazosim::InProcessAdapters adapters(
        vx::nazosim::demoAdapterDescription(options.width, options.height));
    const vx::host::StreamOutcome outcome =
        vx::host::runStream(*core, adapters, options, std::cout);
    int status = outcome.ok ? 0 : 1;
    if (!pictures.empty()) {
        std::vector<std::string> written;
        if (!vx::nazosim::writeStreamPictures(outcome.displays, pictures, written, error)) {
            std::cerr << "vxdemo: " << error << "\n";
            status = 1;
        }
        for (const std::string& path : written)
            std::cout << "  picture: " << path << "\n";
    }
    if (outcome.noDisplay) {
        std::cout << "vxdemo: the core announced no display for the simulated adapters\n";
        return NoDisplayStatus;
    }
    std::cout << (outcome.ok ? "vxdemo: every display ended on the last frame presented\n"
                             : "vxdemo: the stream did not reach every display\n");
    return status;
}
