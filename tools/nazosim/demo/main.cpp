// vxdemo: the product's main job on this machine. Loads the driver core by path, plugs in
// simulated adapters (each two outputs with monitors attached) whose firmware model runs in this
// process, streams a moving desktop to every display the core announces, unplugs midway and plugs
// in again, and reports what the displays showed; writes the last frames as presented and as
// displayed, a contact sheet and a timeline of each display's rate and latency, as PNG files. With
// --first-gen a simulated first-generation board with one monitor is plugged in as well, after the
// adapters.
//
//     vxdemo [--library PATH] [--seconds N] [--resolution WxH] [--adapters N] [--fps N]
//            [--no-replug] [--pictures FOLDER] [--first-gen] [--network ADDRESS]
//            [--family pexa|tindle|korren] [--log-folder FOLDER] [--large-screen-boost]
//
// --family makes the simulated adapters of that chip family (Korren without it), so that each
// family's stream can be shown.
// --network gives each adapter a network path at ADDRESS (a private address of one of this
// machine's networks, as the core accepts it) that it reports to the host: the core then sends
// the adapter's streams over its UDP transport, and the run fails unless they went that way.
//
// --log-folder makes the machine's debug location the folder given, so that the core writes its
// log there instead of beside this program (where another run may write too).
//
// --large-screen-boost switches the machine's "LargeScreenBoostCapable" on: each display's
// pixel processor compares the presented surfaces, which this program shares with the platform's
// graphics device, and its changed tiles replace the host's rectangles.

#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/demo/ContactSheet.h"
#include "tools/nazosim/demo/InProcessAdapters.h"
#include "tools/nazosim/demo/MachineSettings.h"
#include "tools/nazosim/demo/TimelinePicture.h"
#include "tools/nazosim/legacy/FirstGenerationBoards.h"
#include "tools/vxhost/CoreLibrary.h"
#include "tools/vxhost/JoinedSupply.h"
#include "tools/vxhost/SampleMonitor.h"
#include "tools/vxhost/StreamArguments.h"
#include "tools/vxhost/StreamJob.h"

#include "os/Paths.h"

#include <iostream>
#include <string>

namespace {

// The exit code of a stream the core announced no display for, apart from a failed one.
constexpr int NoDisplayStatus = 3;

int usage() {
    std::cerr << "usage: vxdemo [--library PATH] [--seconds N] [--resolution WxH] [--adapters N]\n"
                 "              [--fps N] [--no-replug] [--pictures FOLDER] [--first-gen]\n"
                 "              [--network ADDRESS] [--family pexa|tindle|korren]\n"
                 "              [--log-folder FOLDER] [--large-screen-boost]\n";
    return 2;
}

// The chip family of a name, as the simulator numbers them; -1 for a name that is none.
int familyOf(const std::string& name) {
    const char* const names[] = {"pexa", "tindle", "korren"};
    for (int family = 0; family < 3; ++family)
        if (name == names[family])
            return family;
    return -1;
}

// The demonstration's first-generation board: a Dunmo board, as the core's first-generation
// component finds it on the host's bus, with the sample monitor attached.
vx::nazosim::BoardSetup demoBoard() {
    vx::nazosim::BoardSetup setup;
    setup.serial = u"FGDEMO";
    setup.edid = vx::host::sampleMonitorEdid();
    return setup;
}

// The streams went over the network when the adapters' network paths took stream bytes and
// the bulk OUT endpoints took none.
bool reportNetwork(const vx::nazosim::InProcessAdapters::NetworkTotals& totals) {
    std::cout << "  network path:              " << totals.datagrams << " datagrams, "
              << totals.datagramBytes << " bytes (" << totals.streamBytes
              << " stream bytes) taken at " << totals.lastAddress << ", " << totals.resends
              << " packets sent again\n"
              << "    of those bytes:          " << totals.dataPackets
              << " DATA packets: " << totals.dataHeaderBytes << " header bytes, "
              << totals.dataPayloadBytes << " payload bytes, " << totals.resentPayloadBytes
              << " payload bytes resent; " << totals.otherPackets
              << " other packets: " << totals.otherBytes << " bytes\n"
              << "  USB bulk OUT:              " << totals.usbBytes << " bytes\n";
    const bool overNetwork = totals.streamBytes > 0 && totals.usbBytes == 0;
    std::cout << (overNetwork ? "vxdemo: the streams went over the core's network transport\n"
                              : "vxdemo: the streams did not go over the network\n");
    return overNetwork;
}

// The core keeps its network road shut unless the machine switches the medium on.
bool switchNetworkMediumOn() {
    return vx::nazosim::setMachineText("Software\\Vextrel\\Nazolib\\Network", "EnableVX3IP", "yes");
}

// The core's debug location, where its log goes: a folder path ending with its separator.
bool setLogFolder(std::string folder) {
    if (folder.empty() || folder.back() != vx::os::pathSeparator())
        folder += vx::os::pathSeparator();
    return vx::nazosim::setMachineText("Software\\Vextrel\\Core", "DebugLocation", folder);
}

} // namespace

int main(int argc, char** argv) {
    std::string library = vx::host::CoreLibrary::besideProgram(VXDEMO_DEFAULT_LIBRARY);
    std::string pictures;
    std::string logFolder;
    std::uint32_t networkAddress = 0;
    vx::host::StreamOptions options;
    options.seconds = 20;
    bool firstGeneration = false;
    int family = -1;
    bool largeScreenBoost = false;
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
        if (option == "--first-gen") {
            firstGeneration = true;
            continue;
        }
        if (option == "--large-screen-boost") {
            largeScreenBoost = true;
            continue;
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
        if (option == "--family") {
            family = familyOf(value);
            if (family < 0)
                return usage();
            continue;
        }
        if (option == "--log-folder") {
            logFolder = value;
            continue;
        }
        if (option == "--network") {
            std::uint16_t port = 0;
            if (!vx::nazosim::parseNetworkPath(value, networkAddress, port) || port != 0 ||
                networkAddress == 0)
                return usage();
            continue;
        }
        const std::optional<bool> applied = vx::host::applyStreamOption(option, value, options);
        if (!applied || !*applied)
            return usage();
    }

    if (!logFolder.empty() && !setLogFolder(logFolder)) {
        std::cerr << "vxdemo: the core's log folder could not be set\n";
        return 1;
    }
    if (largeScreenBoost &&
        !vx::nazosim::setMachineText("Software\\Vextrel\\Core", "LargeScreenBoostCapable", "yes")) {
        std::cerr << "vxdemo: large-screen boost could not be switched on\n";
        return 1;
    }
    if (networkAddress != 0 && !switchNetworkMediumOn()) {
        std::cerr << "vxdemo: the network medium VX3IP could not be switched on\n";
        return 1;
    }
    std::string error;
    const std::unique_ptr<vx::host::CoreLibrary> core = vx::host::CoreLibrary::load(library, error);
    if (!core) {
        std::cerr << "vxdemo: " << error << "\n";
        return 1;
    }
    vx::nazosim::AdapterDescription description =
        vx::nazosim::demoAdapterDescription(options.width, options.height);
    description.networkAddress = networkAddress;
    if (family >= 0)
        description.chipFamily = static_cast<std::uint8_t>(family);
    const char* const familyNames[] = {"Pexa", "Tindle", "Korren"};
    std::cout << "vxdemo: driver core " << library << "\n"
              << "vxdemo: " << options.adapters << " simulated "
              << familyNames[description.chipFamily % 3] << " adapter(s), " << options.width << "x"
              << options.height << " asked, " << options.framesPerSecond << " fps for "
              << options.seconds << " s\n";
    vx::nazosim::InProcessAdapters adapters(description);
    vx::nazosim::FirstGenerationBoards boards(demoBoard());
    vx::host::JoinedSupply joined(adapters, options.adapters, boards);
    vx::host::StreamOptions streamed = options;
    if (firstGeneration) {
        std::cout << "vxdemo: adapter " << options.adapters
                  << " is a simulated first-generation board (Dunmo) with one monitor\n";
        ++streamed.adapters;
    }
    const vx::host::StreamOutcome outcome = vx::host::runStream(
        *core, firstGeneration ? static_cast<vx::host::AdapterSupply&>(joined) : adapters, streamed,
        std::cout);
    int status = outcome.ok ? 0 : 1;
    if (firstGeneration) {
        const std::size_t errors = boards.decodeErrors();
        std::cout << "  first-generation board:    " << errors
                  << " draw commands that did not decode\n";
        const vx::nazosim::FirstGenerationBoards::CacheTotals cache = boards.cacheTotals();
        if (cache.pictures > 0)
            std::cout << "  first-generation bytes:    " << cache.wireBytes / cache.pictures
                      << " per picture shown with the pixel cache; without it at least "
                      << cache.uncachedBytes / cache.pictures << " (" << cache.pictures
                      << " pictures, each one's changed box drawn anew)\n";
        if (errors != 0)
            status = 1;
    }
    if (networkAddress != 0 && !reportNetwork(adapters.networkTotals()))
        status = 1;
    if (!pictures.empty()) {
        std::vector<std::string> written;
        if (!vx::nazosim::writeStreamPictures(outcome.displays, pictures, written, error)) {
            std::cerr << "vxdemo: " << error << "\n";
            status = 1;
        }
        if (!outcome.timeline.displays.empty()) {
            if (vx::nazosim::writeTimelinePicture(outcome.timeline, options.framesPerSecond,
                                                  pictures, written, error))
                std::cout << "  timeline: a band per display, frames shown per second above "
                             "(0-"
                          << options.framesPerSecond * 5 / 4
                          << "; grey line: the rate asked), present-to-display latency below "
                             "(yellow median, orange worst of each quarter second, 0-"
                          << vx::nazosim::latencyScaleMs(outcome.timeline)
                          << " ms, grey lines at 16.7 and 33.3 ms, red past the scale); red "
                             "line: unplug, green line: replug\n";
            else {
                std::cerr << "vxdemo: " << error << "\n";
                status = 1;
            }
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
