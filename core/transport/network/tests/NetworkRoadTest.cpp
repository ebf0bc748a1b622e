/*
 * Opens transports by name through the factory against a UDP peer, and checks that the second
 * stage of the factory hands back the same transport, with its link and open streams intact.
 */
#include "core/transport/network/NetworkRoad.h"
#include "core/platform/usb/Bus.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/network/AsyncTransport.h"
#include "core/transport/network/tests/UdpTestPeer.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::transport {
namespace {

// A bus without devices, so that a transport made here has to come over the network.
class EmptyBus : public sys::usb::Bus {
public:
    std::vector<std::shared_ptr<sys::usb::Device>> getDevices() override { return {}; }
    std::string getName() override { return "none"; }
};

TEST(NetworkRoad, AnEmptyTextOpensNothing) {
    EXPECT_EQ(openNetworkTransport(""), nullptr);
}

TEST(NetworkRoad, TheKorrenRebuildKeepsTheLinkAndTheStreamsOnIt) {
    test::UdpTestPeer peer;
    EmptyBus bus;
    sys::StopWatchClock clock;
    // The address is accepted both with the VX3IP_ prefix and bare.
    for (const std::string& name : {"VX3IP_" + peer.address(), peer.address()}) {
        DefaultTransportFactory factory(name, nullptr, bus, networkRoad(), clock);
        std::unique_ptr<Transport> first = factory.createTransport();
        ASSERT_NE(dynamic_cast<AsyncTransport*>(first.get()), nullptr) << name;
        EXPECT_NE(first->connectionController(), nullptr);
        std::unique_ptr<OutStream> management = first->createOutStream(4);
        ASSERT_TRUE(management);
        // The address is noted before the move empties first; comparing it later proves that the
        // object was passed on and not rebuilt.
        Transport* address = first.get();
        const auto resets = [&] {
            return peer.withPeer([](test::TestPeer& p) { return p.resetsSeen; });
        };
        const std::uint32_t resetsBefore = resets();
        std::unique_ptr<Transport> korren = factory.createKorrenTransport(std::move(first));
        EXPECT_EQ(korren.get(), address);
        EXPECT_EQ(resets(), resetsBefore) << "no second link resets the adapter";
        std::uint8_t byte = 1;
        EXPECT_EQ(management->send(&byte, 1), 0);
        EXPECT_EQ(management->flush(), 0);
        // korren is declared after management and would be destroyed before it. Releasing the
        // stream here lets it go while its transport still exists.
        management.reset();
    }
}

} // namespace
} // namespace vx::nazo::vx3::transport
