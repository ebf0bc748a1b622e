/*
 * Tests how a USB adapter is claimed and asked for its network address, which of those addresses
 * the host accepts, and when bulk writes are followed by a zero length packet. The controller
 * tests run on a scripted handle and a clock that records sleeps instead of waiting. The writer
 * tests use a scripted adapter and read back the sizes of the transfers that reached it. An
 * AssertWorld records failed assertions, so that bad input can be checked by its count.
 */
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/platform/usb/async/ZeroCopyBufferSink.h"
#include "core/sys/tests/TickClocks.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "core/transport/AsyncWriterFactory.h"
#include "core/transport/NetworkAddressRule.h"
#include "core/transport/UsbConnectionController.h"
#include "core/transport/tests/TransportWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace vx::nazo::vx3::transport {
namespace {

// A handle whose control transfers answer scripted network-address replies.
class ReplyHandle : public sys::usb::Handle {
public:
    // The result is what the transfer returns; the other fields go into the reply's bytes. They
    // are independent, so a failed or short transfer can still carry a plausible address.
    struct Reply {
        std::int32_t result;
        std::uint32_t status;
        std::uint32_t address;
        std::uint16_t port;
    };
    std::deque<Reply> replies;
    std::vector<std::uint8_t> aborted;
    int requests = 0;
    std::int32_t configurationResult = 0;
    std::int32_t claimResult = 0;

    std::int32_t setConfiguration(std::int32_t) override { return configurationResult; }
    std::int32_t claimInterface(std::int32_t) override { return claimResult; }
    std::int32_t releaseInterface(std::int32_t) override { return 0; }
    std::int32_t resetPipe(std::uint8_t) override { return 0; }
    std::int32_t reservedOperation1() override { return 0; }
    std::int32_t reservedOperation2() override { return 0; }
    std::int32_t reservedOperation3() override { return 0; }
    std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void* data,
                                 std::uint16_t length, std::uint32_t timeout) override {
        ++requests;
        // The controller's request is checked on each call, so a wrong setup field fails in
        // whichever test sent it.
        EXPECT_EQ(requestType, 0xC1);
        EXPECT_EQ(request, 0x22);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(length, 28);
        EXPECT_EQ(timeout, 100u);
        if (replies.empty())
            return -1;
        const Reply reply = replies.front();
        // The last reply stays in the queue and repeats, which lets a single entry stand for an
        // adapter that is pending for ever.
        if (replies.size() > 1)
            replies.pop_front();
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::memset(bytes, 0, length);
        for (int i = 0; i < 4; ++i) {
            // Status and address are laid out with the low byte first, at offsets 0 and 4; the
            // port follows at 24. The rest of the 28 bytes is zero.
            bytes[i] = static_cast<std::uint8_t>(reply.status >> (8 * i));
            bytes[4 + i] = static_cast<std::uint8_t>(reply.address >> (8 * i));
        }
        packet::writeU16(bytes + 24, reply.port);
        return reply.result;
    }
    std::int32_t abortPipe(std::uint8_t endpoint) override {
        aborted.push_back(endpoint);
        return 0;
    }
    std::int32_t abortPipeAlias(std::uint8_t) override { return 0; }
    std::int32_t writeSync(std::uint8_t, void*, std::int32_t, std::int32_t) override { return 0; }
    std::int32_t readSync(std::uint8_t, void*, std::int32_t, std::int32_t) override { return 0; }
    std::int32_t transferSync(std::uint8_t, void*, std::int32_t, std::int32_t) override {
        return 0;
    }
    std::shared_ptr<sys::usb::AsyncContext> createAsyncContext(std::int32_t,
                                                               std::uint8_t) override {
        return nullptr;
    }
    std::int32_t waitTransfers(std::int32_t*, std::int32_t) override { return 0; }
    const char* getLastErrorText() override { return nullptr; }
    std::int32_t getDescriptor(std::int32_t, std::vector<std::uint8_t>&) override { return -1; }
};

// Keeps the requested sleeps, so polling runs at once and its number and length of pauses can be
// checked. The list is mutable because sleep() is const.
class SleepClock : public sys::test::MillisecondTicks {
public:
    std::int64_t now() const override { return 0; }
    void sleep(std::int32_t milliseconds) const override { sleeps.push_back(milliseconds); }
    mutable std::vector<std::int32_t> sleeps;
};

// The first octet is the highest byte: C0 is 192, A8 is 168, 00 is 0 and 0A is 10.
constexpr std::uint32_t Address192_168_0_10 = 0xC0A8000A;

// An address is taken when bits 0x2 and 0x4 are both set and the port is not 0. Bit 0x100 marks a
// reply as pending, which leads to a sleep of 500 and another request. Refusals of other kinds
// give an empty string without a sleep.
TEST(UsbConnectionController, NetworkAddressReplies) {
    test::AssertWorld world;
    struct Case {
        const char* what;
        std::vector<ReplyHandle::Reply> replies;
        std::string answer;
        std::size_t sleeps;
    };
    const std::vector<Case> cases = {
        {"complete", {{28, 0x6, Address192_168_0_10, 80}}, "192.168.0.10:80", 0},
        {"no port, not pending", {{28, 0x6, 0x0A000002, 0}}, "", 0},
        {"pending, then complete",
         {{28, 0x106, 0, 0}, {28, 0x6, Address192_168_0_10, 80}},
         "192.168.0.10:80",
         1},
        {"not enabled", {{28, 0x4, Address192_168_0_10, 80}}, "", 0},
        {"not connected", {{28, 0x2, Address192_168_0_10, 80}}, "", 0},
        {"short reply", {{20, 0x6, Address192_168_0_10, 80}}, "", 0},
        {"failed request", {{-5, 0x6, Address192_168_0_10, 80}}, "", 0},
        {"pending for ever",
         {{28, 0x106, 0, 0}},
         "",
         UsbConnectionController::NetworkAddressAttempts},
    };
    for (const Case& c : cases) {
        auto handle = std::make_shared<ReplyHandle>();
        handle->replies.assign(c.replies.begin(), c.replies.end());
        SleepClock clock;
        UsbConnectionController controller(handle, std::make_unique<DefaultResetableEndpoints>(),
                                           clock);
        // Cleared after the controller is built, so the line count below covers the address
        // request of this case alone.
        sys::test::clearLines();
        EXPECT_EQ(controller.networkAddress(), c.answer) << c.what;
        EXPECT_EQ(clock.sleeps.size(), c.sleeps) << c.what;
        for (const std::int32_t sleep : clock.sleeps)
            EXPECT_EQ(sleep, 500);
        if (std::string(c.what) == "short reply") {
            // The one error line has to name the length that came back, 20 instead of 28.
            EXPECT_EQ(sys::test::linesWith("ERROR", "20").size(), 1u);
        }
    }
}

TEST(UsbConnectionController, ClaimsOnceAndResetsTheStreamEndpoint) {
    test::AssertWorld world;
    SleepClock clock;
    auto handle = std::make_shared<ReplyHandle>();
    UsbConnectionController controller(handle, std::make_unique<DefaultResetableEndpoints>(),
                                       clock);
    EXPECT_TRUE(controller.isClaimed());
    controller.resetEndpoints();
    EXPECT_EQ(handle->aborted, (std::vector<std::uint8_t>{0x02}));
    EXPECT_EQ(controller.usbHandle(), handle);

    auto refused = std::make_shared<ReplyHandle>();
    // A negative claim result leaves the controller unclaimed.
    refused->claimResult = -5;
    EXPECT_FALSE(UsbConnectionController(refused, nullptr, clock).isClaimed());

    // A controller without a handle can still be asked: it is unclaimed and has an empty address.
    UsbConnectionController empty(nullptr, std::make_unique<DefaultResetableEndpoints>(), clock);
    EXPECT_FALSE(empty.isClaimed());
    EXPECT_EQ(empty.networkAddress(), "");
    EXPECT_FALSE(empty.usbHandle());
}

// Gives the rule a fixed list of networks, so the outcome does not depend on the machine running
// the test.
class InterfacesOf : public HostNetworks {
public:
    explicit InterfacesOf(std::vector<Ipv4Network> list) : list_(std::move(list)) {}
    std::vector<Ipv4Network> networks() const override { return list_; }

private:
    std::vector<Ipv4Network> list_;
};

TEST(NetworkAddressRule, OnlyPrivateAddressesOnThisHostsNetworks) {
    const InterfacesOf host({{0xC0A80001, 0xFFFFFF00}, {0xA9FE0102, 0xFFFF0000}});
    struct Case {
        const char* text;
        bool accepted;
    };
    for (const Case& c :
         {Case{"192.168.0.10:80", true}, Case{"169.254.7.7:32101", true},
          Case{"192.168.1.10:80", false}, Case{"10.0.0.2:80", false}, Case{"8.8.8.8:80", false},
          Case{"192.168.0.1:80", false}, Case{"192.168.0.10:0", false},
          Case{"192.168.0.10:65536", false}, Case{"192.168.0.10", false},
          Case{"192.168.0.256:80", false}, Case{"192.168.0.10:80x", false}, Case{"", false}}) {
        EXPECT_EQ(isAcceptableAdapterAddress(c.text, &host), c.accepted) << c.text;
    }
    // Without a list of host networks nothing can be matched, so even a good address is refused.
    EXPECT_FALSE(isAcceptableAdapterAddress("192.168.0.10:80", nullptr));
    for (const std::uint32_t address : {0x0A000001u, 0xAC1F0001u, 0xC0A8FFFFu, 0xA9FE0000u})
        EXPECT_TRUE(isLinkLocalOrPrivate(address)) << std::hex << address;
    for (const std::uint32_t address : {0xAC200001u, 0x0B000001u, 0xC0A90000u})
        EXPECT_FALSE(isLinkLocalOrPrivate(address)) << std::hex << address;
}

// A mask is the size less one: 512-byte packets give 511 and a boundary of 4096 gives 4095. A
// boundary of 0 gives a mask of 0 here.
TEST(AsyncWriterFactory, PacketSizesFromTheConfigurationDescriptor) {
    test::AssertWorld world;
    test::ScriptedTransportAdapter adapter;
    DefaultAsyncWriterFactory none(adapter.handle.get(),
                                   sys::usb::createDefaultAsyncTransferWatcherFactory(), 0);
    DefaultAsyncWriterFactory korren(adapter.handle.get(),
                                     sys::usb::createDefaultAsyncTransferWatcherFactory(), 4096);
    EXPECT_EQ(none.masksFor(0x02).packetMask, 511u);
    EXPECT_EQ(none.masksFor(0x02).zeroLengthMask, 0u);
    EXPECT_EQ(korren.masksFor(0x02).packetMask, 511u);
    EXPECT_EQ(korren.masksFor(0x02).zeroLengthMask, 4095u);
    EXPECT_EQ(world.recorder.count(), 0u);

    EXPECT_EQ(none.masksFor(0x03).packetMask, 0xFFFFFFFFu) << "an endpoint not described";
    EXPECT_EQ(world.recorder.count(), 1u);
    // The first descriptor is 9 bytes long, so the walk lands on a length of 0. Adding that would
    // not move it on, so it has to stop there.
    EXPECT_EQ(endpointMaxPacketSize({9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0x02, 2, 0, 2}, 0x02), 0u)
        << "a zero length byte ends the walk";
    // The descriptor claims 7 bytes and 6 are present.
    EXPECT_EQ(endpointMaxPacketSize({7, 5, 0x02, 2, 0, 0x12}, 0x02), 0u) << "runs past the end";
    // The size field reads 0xFA00, low byte first, and 0xFA00 & 0x7FF is 0x200.
    EXPECT_EQ(endpointMaxPacketSize({7, 5, 0x02, 2, 0x00, 0xFA, 0}, 0x02), 0x200u)
        << "only the low 11 bits";
    EXPECT_EQ(world.recorder.count(), 3u);

    // A second recorder, so the single assertion expected here is counted apart from the three
    // above.
    test::AssertWorld odd;
    // 3000 is not a power of two, so 2999 would not be an unbroken run of low one bits and could
    // not serve as a mask.
    DefaultAsyncWriterFactory implausible(
        adapter.handle.get(), sys::usb::createDefaultAsyncTransferWatcherFactory(), 3000);
    EXPECT_EQ(odd.recorder.count(), 1u);
}

// Fills the writer's own buffer in place, commits the full size and flushes, so the transfer can
// be read back from the adapter afterwards.
std::int32_t writeAndFlush(sys::usb::AsyncWriter& writer, std::uint32_t size) {
    sys::usb::ZeroCopyWrite room(writer, size);
    std::memset(room.buffer(), 0x5A, size);
    room.commit(size);
    return writer.flush();
}

// Sizes in the order of sending; a zero length packet shows up as an entry of 0.
std::vector<std::size_t> transferSizes(const test::ScriptedTransportAdapter& adapter,
                                       std::uint8_t endpoint) {
    std::vector<std::size_t> sizes;
    for (const auto& transfer : adapter.device->outTransfers(endpoint))
        sizes.push_back(transfer.size());
    return sizes;
}

// A zero length packet follows when size & packetMask is 0 and size & zeroLengthMask is not. Each
// scope has its own adapter, so its transfer list starts empty.
TEST(AsyncWriterFactory, ZeroLengthPacketsFollowTheBoundary) {
    test::AssertWorld world;
    {
        test::ScriptedTransportAdapter adapter;
        DefaultAsyncWriterFactory korren(
            adapter.handle.get(), sys::usb::createDefaultAsyncTransferWatcherFactory(), 4096);
        auto& writer = *korren.writerFor(0x02).writer;
        writeAndFlush(writer, 1024);
        writeAndFlush(writer, 4096);
        // 1024 is a multiple of 512 but 1024 & 4095 is 1024, so an empty packet follows it. 4096 &
        // 4095 is 0, so none follows the second write.
        EXPECT_EQ(transferSizes(adapter, 0x02), (std::vector<std::size_t>{1024, 0, 4096}));
    }
    {
        test::ScriptedTransportAdapter adapter;
        DefaultAsyncWriterFactory none(adapter.handle.get(),
                                       sys::usb::createDefaultAsyncTransferWatcherFactory(), 0);
        writeAndFlush(*none.writerFor(0x02).writer, 1024);
        EXPECT_EQ(transferSizes(adapter, 0x02), (std::vector<std::size_t>{1024}))
            << "boundary 0 on 512-byte packets: never";
    }
    {
        test::ScriptedTransportAdapter adapter(host::adapterScript(0x1234, 0x01AB, u"S", 64));
        DefaultAsyncWriterFactory none(adapter.handle.get(),
                                       sys::usb::createDefaultAsyncTransferWatcherFactory(), 0);
        // With 64-byte packets a boundary of 0 gives a mask of all ones instead of 0. A non-empty
        // write that fills its last packet, like 128 bytes, is then followed by an empty one.
        EXPECT_EQ(none.masksFor(0x01).zeroLengthMask, 0xFFFFFFFFu);
        writeAndFlush(*none.writerFor(0x01).writer, 128);
        EXPECT_EQ(transferSizes(adapter, 0x01), (std::vector<std::size_t>{128, 0}));
    }
    EXPECT_EQ(world.recorder.count(), 0u);
}

} // namespace
} // namespace vx::nazo::vx3::transport
