// An adapter in DFU mode served by the simulator over loopback TCP and over named pipes, met by the
// device stack creation with the real enforcer and DFU interface: a newer package is flashed and
// the adapter comes back with it and is built; every package that must not be flashed is refused
// and the adapter is built as it is.
#include "core/device/device/DefaultOutputFactory.h"
#include "core/device/firmware/FirmwareCompatibilityEnforcerImpl.h"
#include "core/device/manager/tests/ManagerWorld.h"
#include "core/device/manager/tests/SimulatedUsbAdapter.h"
#include "core/device/stack/DfuInterfaceFactory.h"
#include "core/device/stack/Vx3DeviceFactory.h"
#include "core/device/tests/PackageFolder.h"
#include "core/platform/usb/simulators/SystemSimulatorChannels.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "core/sys/time/StopWatchClock.h"
#include "os/Thread.h"
#include "tools/nazosim/DfuPipeSimulator.h"
#include "tools/nazosim/DfuTcpSimulator.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vx::nazo::vx3::device::test {
namespace {

using libfirmwareupdater::test::PackageFolder;
using libfirmwareupdater::test::WatchedReader;

class IgnoredSender : public sys::Sender {
public:
    void send(std::uint32_t) override {}
};

nazosim::DfuDescription servedDescription(sys::VersionTriple running) {
    nazosim::DfuDescription description;
    description.running = running;
    description.earliest = {1, 0, 0};
    return description;
}

enum class Channel { Tcp, Pipe };

const char* channelName(Channel channel) {
    return channel == Channel::Tcp ? "TCP" : "pipes";
}

struct FirmwareRoad {
    explicit FirmwareRoad(Channel channel,
                          nazosim::DfuDescription description = servedDescription({1, 2, 0}))
        : usbAdapter(nazosim::defaultAdapterDescription()), transports(usbAdapter) {
        sys::test::setMachineValue("Core", "EnableUsbSimulators", "yes");
        sys::usb::installSystemSimulatorChannels();
        if (channel == Channel::Pipe) {
            static int serial = 0;
            const std::string name = "VX_PIPE_NAZOSIM_FW" + std::to_string(os::currentProcessId()) +
                                     "_" + std::to_string(++serial);
            description.devicePath = "USB#" + name;
            adapter = std::make_unique<nazosim::DfuAdapter>(description);
            pipeServer = std::make_unique<nazosim::DfuPipeSimulator>(*adapter, name);
            if (!pipeServer->listening())
                pipeServer.reset();
        }
        // Ports a run before left waiting to close cannot be listened on again at once.
        for (std::uint16_t attempt = 0; channel == Channel::Tcp && attempt < 64 && !tcpServer;
             ++attempt) {
            const auto offset =
                static_cast<std::uint16_t>(0xC00 + (os::currentProcessId() + attempt * 17) % 0x400);
            char path[64];
            std::snprintf(path, sizeof path, "USB#VX_TCP_NAZOSIM_127.0.0.1_%X", offset);
            description.devicePath = path;
            adapter = std::make_unique<nazosim::DfuAdapter>(description);
            tcpServer = std::make_unique<nazosim::DfuTcpSimulator>(*adapter, offset);
            if (!tcpServer->listening())
                tcpServer.reset();
        }
        bus = std::make_unique<nazosim::DeviceListBus>(
            std::vector<std::shared_ptr<sys::usb::Device>>{adapter->device()});
        auto watched = std::make_unique<WatchedReader>(log);
        reader = watched.get();
        const auto allowed = [](const std::wstring&) { return true; };
        enforcer = std::make_unique<FirmwareCompatibilityEnforcerImpl>(
            std::make_unique<libfirmwareupdater::FindBestFirmwareForPexaImpl>(
                std::make_unique<libfirmwareupdater::FindAllFirmwareFilesImpl>(),
                std::move(watched), allowed),
            [this] {
                return FirmwarePolicy{folder.folder(), false};
            },
            allowed, allowed, [] { return std::int64_t{1000}; });
        factory = std::make_unique<Vx3DeviceFactory>(
            *enforcer, messages, registrar, std::make_unique<DefaultSkuChecker>(),
            std::make_unique<libfirmwareupdater::RealDfuInterfaceFactory>(
                *bus, sys::StopWatchClock::instance()));
    }

    bool serving() const { return tcpServer || pipeServer; }
    bool served() const {
        return (tcpServer && tcpServer->served()) || (pipeServer && pipeServer->served());
    }

    // One arrival of the adapter.
    std::int32_t arrive() {
        DeviceStack stack = factory->create(
            adapter->device()->connectionName(), protocols, outputs,
            [](Device* device) { delete device; }, queue,
            std::make_unique<ManagementProtocolIoFactory>(), transports);
        return stack.outcome;
    }

    sys::assertion::AssertRecorder asserts;
    PackageFolder folder;
    std::vector<std::wstring> log;
    WatchedReader* reader = nullptr;
    std::unique_ptr<nazosim::DfuAdapter> adapter;
    std::unique_ptr<nazosim::DfuTcpSimulator> tcpServer;
    std::unique_ptr<nazosim::DfuPipeSimulator> pipeServer;
    std::unique_ptr<nazosim::DeviceListBus> bus;
    SimulatedUsbAdapter usbAdapter;
    SimulatedTransportFactory transports;
    sys::properties::PropertiesRegistrarNull noProperties;
    sys::properties::ThreadSafePropertiesRegistrar registrar{{}, &noProperties};
    IgnoredSender messages;
    DrainedQueue queue;
    DefaultDeviceManagementProtocolFactory protocols;
    DefaultOutputFactory outputs;
    std::unique_ptr<FirmwareCompatibilityEnforcerImpl> enforcer;
    std::unique_ptr<Vx3DeviceFactory> factory;
};

} // namespace

TEST(FirmwareRoad, ANewerPackageIsFlashedAndTheAdapterComesBackWithIt) {
    for (const Channel channel : {Channel::Tcp, Channel::Pipe}) {
        SCOPED_TRACE(channelName(channel));
        FirmwareRoad road(channel);
        ASSERT_TRUE(road.serving());
        const auto package = road.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
        // The adapter re-enumerates with the new firmware: it is built when it arrives anew.
        EXPECT_EQ(road.arrive(), DeviceOutcome::NotUsable);
        EXPECT_TRUE(road.served());
        EXPECT_EQ(road.adapter->downloads(), 1);
        EXPECT_EQ(road.adapter->received(), package);
        EXPECT_EQ(road.adapter->running(), (sys::VersionTriple{1, 4, 2}));
        EXPECT_EQ(road.arrive(), DeviceOutcome::Built);
        EXPECT_EQ(road.adapter->downloads(), 1);
    }
}

TEST(FirmwareRoad, APackageThatMustNotBeFlashedIsRefusedAndTheAdapterIsUsedAsItIs) {
    struct Case {
        const char* what;
        std::function<void(PackageFolder&)> arrange;
    };
    const std::size_t limit = libfirmwareupdater::PexaFirmwareReader().sizeLimit();
    const Case cases[] = {
        {"an older package without the machine's consent",
         [](PackageFolder& folder) {
             folder.add("old.spkg", "PEXA0001", {1, 1, 0});
         }},
        {"a package for another model",
         [](PackageFolder& folder) {
             folder.add("other.spkg", "KORR0001", {9, 0, 0});
         }},
        {"a truncated package",
         [](PackageFolder& folder) {
             auto bytes = libfirmwareupdater::test::pexaPackage(
                 {libfirmwareupdater::test::identifierRecord("PEXA0001"),
                  libfirmwareupdater::test::versionRecord(1, 4, 2)},
                 6000);
             bytes.resize(bytes.size() - 100);
             folder.write("cut.spkg", bytes);
         }},
        {"a package above the size limit",
         [limit](PackageFolder& folder) {
             folder.add("large.spkg", "PEXA0001", {1, 4, 2}, limit);
         }},
    };
    for (const Channel channel : {Channel::Tcp, Channel::Pipe}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(channelName(channel)) + ": " + c.what);
            FirmwareRoad road(channel);
            ASSERT_TRUE(road.serving());
            c.arrange(road.folder);
            EXPECT_EQ(road.arrive(), DeviceOutcome::Built);
            EXPECT_EQ(road.adapter->downloads(), 0);
            EXPECT_EQ(road.adapter->running(), (sys::VersionTriple{1, 2, 0}));
        }
    }
}

TEST(FirmwareRoad, APackageReplacedOnDiskAfterItWasJudgedIsNotFlashed) {
    FirmwareRoad road(Channel::Tcp);
    ASSERT_TRUE(road.serving());
    const auto judged = road.folder.add("shipped.spkg", "PEXA0001", {1, 4, 2});
    road.reader->afterRead = [&road] { road.folder.add("shipped.spkg", "KORR0001", {9, 0, 0}); };
    EXPECT_EQ(road.arrive(), DeviceOutcome::NotUsable);
    EXPECT_EQ(road.adapter->received(), judged);
    EXPECT_EQ(road.adapter->running(), (sys::VersionTriple{1, 4, 2}));
}

} // namespace vx::nazo::vx3::device::test
