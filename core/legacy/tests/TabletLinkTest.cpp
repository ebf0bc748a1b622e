/*
 * Runs the host's side of the tablet link over loopback TCP against a test tablet that records the
 * atoms and connections it receives. The control, render and event connections are tried alone
 * first, then together behind IpadNazo, and last the device link, which greets the tablet, settles
 * the version, learns the three channel ports and only then can build a facade. Atoms arrive some
 * time after they are sent, so the tests mostly wait for a condition before they read the record.
 * The device link fixture runs on a manual clock, which lets timeouts pass without real waiting.
 */
#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/network/BuildNazoConn.h"
#include "core/legacy/network/ByteStreamControlConn.h"
#include "core/legacy/network/IpadNazo.h"
#include "core/legacy/network/TabletStreams.h"
#include "core/legacy/network/TcpDeviceConn.h"
#include "core/legacy/network/TcpEventConn.h"
#include "core/legacy/network/TcpRenderConn.h"
#include "core/legacy/tests/ErrorCodeOf.h"
#include "core/legacy/tests/LegacyTestAccess.h"
#include "core/legacy/tests/network/NetworkSwitch.h"
#include "core/legacy/tests/network/TestTablet.h"
#include "core/sys/tests/TickClocks.h"
#include "os/Socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace vx::nazo {
namespace {

using test::TestTablet;
using Record = TestTablet::Record;

// Milliseconds that move only when the test says, or by a step at every reading.
class TabletManualClock : public sys::test::MillisecondTicks {
public:
    // Returns the time after the step is added: with a step of 1000 the first two readings are
    // 2000 and 3000. Code that waits by reading the clock thus reaches its limit by itself.
    std::int64_t now() const override { return ms_ += step_; }
    // Does not wait and does not move the time, so a loop that sleeps between readings gets on
    // only through the step or advance().
    void sleep(std::int32_t) const override {}

    void advance(std::int64_t ms) { ms_ += ms; }
    void setStep(std::int64_t ms) { step_ = ms; }

private:
    // Atomic because a test may advance the time while a link is using the clock, and mutable
    // because now() is const. The atomic also makes the clock uncopyable, so a link can only refer
    // to the fixture's own. step_ is a plain field: set it before connecting.
    mutable std::atomic<std::int64_t> ms_{1000};
    std::int64_t step_ = 0;
};

std::size_t tabletCountOf(const std::vector<std::vector<std::uint8_t>>& atoms, std::uint8_t type) {
    std::size_t n = 0;
    // The first byte of an atom is its type. The empty check comes first so that atom[0] is not
    // read from an atom without bytes.
    for (const auto& atom : atoms)
        n += !atom.empty() && atom[0] == type;
    return n;
}

// The channel ports come in the order control, render, event, and all tests here index them that
// way.
std::unique_ptr<ByteStreamControlConn> controlOf(const TestTablet& tablet) {
    return std::make_unique<ByteStreamControlConn>(
        tablet::openTcp("127.0.0.1", tablet.channelPorts()[0]));
}

TEST(TabletControl, LearnsTheVersionAndAnswersRequests) {
    TestTablet::Options options;
    options.version = 0x0509;
    options.staleControlReply = true;
    TestTablet tablet(options);
    auto control = controlOf(tablet);
    EXPECT_EQ(control->protocolVersion(), 0x0509);
    EXPECT_EQ(control->checkStatus(), 30u);

    NazoCapabilities c;
    // A value set beforehand shows that capabilities() fills in what the tablet tells and leaves
    // the other fields alone: 1234 is still there at the end.
    c.minPixelClock = 1234;
    control->capabilities(c);
    EXPECT_EQ(c.kind, 0x03000005u);
    EXPECT_EQ(c.renderingProtocolVersion, 0x0509);
    EXPECT_EQ(c.diffMode, 1);
    EXPECT_EQ(c.rdiffFlags, 128);
    EXPECT_EQ(c.obTaps, 256);
    EXPECT_EQ(c.maxWidth, 1280);
    EXPECT_EQ(c.maxHeight, 1024);
    EXPECT_EQ(c.maxPixelClock, 156000000);
    EXPECT_EQ(c.videoRamEnd, 0x1000000);
    EXPECT_EQ(c.ramBandwidth, 320);
    EXPECT_EQ(c.minPixelClock, 1234);

    std::uint8_t reply[8] = {};
    const std::uint8_t request = 0x06;
    // A null or empty request and a null or empty reply buffer are each refused with code 3.
    EXPECT_EQ(test::errorCodeOf([&] { control->transact(nullptr, 1, reply, sizeof reply); }), 3);
    EXPECT_EQ(test::errorCodeOf([&] { control->transact(&request, 0, reply, sizeof reply); }), 3);
    EXPECT_EQ(test::errorCodeOf([&] { control->transact(&request, 1, nullptr, 4); }), 3);
    EXPECT_EQ(test::errorCodeOf([&] { control->transact(&request, 1, reply, 0); }), 3);

    // The tablet answers request 6 twice; the second, late answer is not taken for the next
    // request's.
    ASSERT_EQ(control->transact(&request, 1, reply, sizeof reply), 4u);
    EXPECT_EQ(reply[0], 1);
    const std::uint8_t checksum[] = {0x05, 0x00};
    ASSERT_EQ(control->transact(checksum, sizeof checksum, reply, sizeof reply), 4u);
    // The first byte tells the two answers apart, 1 for request 6 and 0 here, so a late answer
    // taken by mistake would show.
    EXPECT_EQ(reply[0], 0);
}

TEST(TabletControl, ReadsAsMuchEdidAsTheTabletHas) {
    // 128 bytes is one full EDID block; with 100 the read has to end at what the tablet has
    // instead of failing or padding the result.
    for (const std::size_t length : {std::size_t{128}, std::size_t{100}}) {
        TestTablet::Options options;
        options.edidLength = length;
        TestTablet tablet(options);
        BuildNazoConn link(controlOf(tablet),
                           std::make_unique<TcpRenderConn>("127.0.0.1", tablet.channelPorts()[1]));
        EXPECT_EQ(link.readEdid().size(), length);
        std::uint8_t value = 0;
        EXPECT_TRUE(link.readMonitorByte(value));
        EXPECT_EQ(value, 0x7F);
        EXPECT_EQ(link.maxTransferSize(), 65519u);
        EXPECT_EQ(link.maxPacketSize(0), 0u);
        EXPECT_TRUE(link.configurations().empty());
    }
}

TEST(TabletRender, SendsDrawCommandsAsDataAtomsOnTheDrawChannels) {
    TestTablet tablet;
    TcpRenderConn render("127.0.0.1", tablet.channelPorts()[1]);
    const std::uint8_t data[] = {0xAA, 0xBB};
    for (const int channel : {0, 2, 3})
        EXPECT_EQ(render.write(channel, data, sizeof data), 2);
    // An empty write succeeds without sending an atom; the count of four below would be wrong
    // otherwise.
    EXPECT_EQ(render.write(0, data, 0), 0);
    // Only 0, 2 and 3 are draw channels. The neighbours 1 and 4 give code 6 and, like the empty
    // write, leave nothing in the record.
    EXPECT_EQ(test::errorCodeOf([&] { render.write(1, data, sizeof data); }), 6);
    EXPECT_EQ(test::errorCodeOf([&] { render.write(4, data, sizeof data); }), 6);
    std::vector<std::uint8_t> largest(TcpRenderConn::MaxWrite, 0x5A);
    EXPECT_EQ(render.write(0, largest.data(), largest.size()), 65519);

    ASSERT_TRUE(tablet.waitFor([](const Record& r) { return r.renderAtoms.size() >= 4; }));
    const Record record = tablet.record();
    ASSERT_EQ(record.renderAtoms.size(), 4u);
    EXPECT_EQ(record.renderAtoms[0], (std::vector<std::uint8_t>{0xFF, 0xAA, 0xBB}));
    // The type byte 0xFF is put before the data, so the largest write of 65,519 bytes travels as
    // an atom of 65,520.
    EXPECT_EQ(record.renderAtoms[3].size(), 65520u);
}

TEST(TabletRender, RunsAtMostOneSyncMarkAhead) {
    TestTablet::Options options;
    options.syncSkew = 5;
    TestTablet tablet(options);
    TcpRenderConn render("127.0.0.1", tablet.channelPorts()[1]);
    // Without the request for a mark, sync() succeeds at once and uses up no sequence number, so
    // the first real mark still carries 0.
    EXPECT_TRUE(render.sync(false));
    EXPECT_EQ(TcpRenderConnTestAccess::nextSequence(render), 0);
    render.sync(true);
    EXPECT_EQ(render.unanswered(), 1u);
    // The second mark waits for the answer to the first; a skewed answer still counts.
    render.sync(true);
    EXPECT_EQ(render.unanswered(), 1u);
    // With the two marks above this makes 256, so the one-byte sequence number runs through 0 to
    // 255 and is back at 0.
    for (int i = 2; i < 256; ++i)
        render.sync(true);
    EXPECT_EQ(TcpRenderConnTestAccess::nextSequence(render), 0);
    ASSERT_TRUE(tablet.waitFor([](const Record& r) { return r.renderAtoms.size() >= 256; }));
    const Record record = tablet.record();
    EXPECT_EQ(record.renderAtoms[0], (std::vector<std::uint8_t>{0xFE, 0}));
    EXPECT_EQ(record.renderAtoms[1], (std::vector<std::uint8_t>{0xFE, 1}));
    EXPECT_EQ(record.renderAtoms[255], (std::vector<std::uint8_t>{0xFE, 255}));
}

TEST(TabletEvents, TakesTheTabletsMessagesUntilReleased) {
    TestTablet tablet;
    auto events = std::make_unique<TcpEventConn>("127.0.0.1", tablet.channelPorts()[2]);
    // The messages are taken in the background, so the test polls the count in real time, with a
    // limit that turns a hang into a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TcpEventConnTestAccess::messagesTaken(*events) < 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TcpEventConnTestAccess::messagesTaken(*events), 2u);
    // Releasing must return while the tablet still keeps the connection open; a reader left
    // blocked would hang the test here.
    events.reset();
}

class TabletFacade : public ::testing::Test {
protected:
    // The facade takes ownership of the three connections. The tests hold it in a local variable,
    // so it is gone before the fixture's tablet is.
    std::unique_ptr<IpadNazo> open() {
        const auto ports = tablet.channelPorts();
        return std::make_unique<IpadNazo>(controlOf(tablet),
                                          std::make_unique<TcpRenderConn>("127.0.0.1", ports[1]),
                                          std::make_unique<TcpEventConn>("127.0.0.1", ports[2]));
    }
    std::size_t marks() { return tabletCountOf(tablet.record().renderAtoms, 0xFE); }

    TestTablet tablet;
};

TEST_F(TabletFacade, ShowsSixteenBitModesOnly) {
    auto nazo = open();
    sys::VideoMode mode = nazo->getMode();
    EXPECT_EQ(mode.horizontal.active, 1280);
    mode.bitsPerPixel = 24;
    EXPECT_FALSE(nazo->isModeSupported(mode));
    mode.bitsPerPixel = 16;
    EXPECT_TRUE(nazo->isModeSupported(mode));
}

TEST_F(TabletFacade, FlushesOnlyWhenAnotherPageIsShown) {
    auto nazo = open();
    ASSERT_GE(nazo->pageCount(), 2);
    // Gives the tablet something to show, so that a missing mark below does not merely mean that
    // nothing was drawn.
    nazo->fillRect565({0, 0, 64, 64}, 0xF800);
    const std::size_t before = marks();
    EXPECT_TRUE(nazo->flush(true, true));
    nazo->setDisplayPage(nazo->displayPage(), 0);
    // That no mark comes cannot be waited for, so the test leaves real time for a wrong one to
    // arrive before it counts again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(marks(), before);

    const std::int32_t other = nazo->displayPage() == 0 ? 1 : 0;
    nazo->setDisplayPage(other, 0);
    ASSERT_TRUE(tablet.waitFor(
        [&](const Record& r) { return tabletCountOf(r.renderAtoms, 0xFE) > before; }));
    EXPECT_GT(tabletCountOf(tablet.record().renderAtoms, 0xFF), 0u);
}

// The switch object covers the whole test, since the link refuses to connect while the medium is
// off. The clock belongs to the fixture and so outlives the links that use it.
struct DeviceLink : ::testing::Test {
    std::unique_ptr<TcpDeviceConn> connect(const TestTablet& tablet) {
        return std::make_unique<TcpDeviceConn>("127.0.0.1", tablet.devicePort(), clock);
    }
    test::NetworkSwitch medium{"EnableIPAD"};
    TabletManualClock clock;
};

// A plain TEST, because the DeviceLink fixture would bring its own switch for the same medium. The
// refusal has to come before any connection is tried, hence the count of 0.
TEST(DeviceLinkOff, RefusesWhileTheMediumIsOff) {
    test::NetworkSwitch::write("EnableIPAD", "no");
    TestTablet tablet;
    EXPECT_EQ(test::errorCodeOf([&] { TcpDeviceConn link("127.0.0.1", tablet.devicePort()); }), 6);
    EXPECT_EQ(tablet.record().deviceConnections, 0);
}

TEST_F(DeviceLink, SaysHelloWithoutTheComputersNameUnlessAllowed) {
    {
        TestTablet tablet;
        auto link = connect(tablet);
        // No wait is needed: construction ends only after the tablet has answered, and the hello
        // is the first atom on that connection.
        const Record record = tablet.record();
        ASSERT_FALSE(record.deviceAtoms.empty());
        EXPECT_EQ(record.deviceAtoms[0], (std::vector<std::uint8_t>{1, 0}));
    }
    test::NetworkSwitch allowed("SendComputerName");
    TestTablet tablet;
    auto link = connect(tablet);
    const std::string name = os::net::computerName();
    std::vector<std::uint8_t> hello{1};
    hello.insert(hello.end(), name.begin(), name.end());
    hello.push_back(0);
    // The form is type 1, the name, then a NUL, so without permission only the two bytes 1 and 0
    // are sent.
    EXPECT_EQ(tablet.record().deviceAtoms[0], hello);
}

TEST_F(DeviceLink, AcceptsVersionFiveZeroAndBecomesAvailableWithItsPorts) {
    TestTablet::Options options;
    options.version = 0x0509;
    TestTablet tablet(options);
    auto link = connect(tablet);
    ASSERT_TRUE(
        tablet.waitFor([](const Record& r) { return tabletCountOf(r.deviceAtoms, 7) > 0; }));
    for (const auto& atom : tablet.record().deviceAtoms) {
        if (atom[0] == 7) {
            // The last byte says whether the version is accepted. Bytes 5, 0, 0 stay the same for
            // a 5.0.9 tablet, so they do not echo its patch level.
            EXPECT_EQ(atom, (std::vector<std::uint8_t>{7, 5, 0, 0, 1}));
        }
    }
    EXPECT_TRUE(link->isConnected());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    LinkAdapterInfo info;
    // Connected and available are two stages: the link is connected once the version is settled
    // but available only once the channel ports have arrived too.
    while (!link->isAvailable() && std::chrono::steady_clock::now() < deadline) {
        link->getAdapterInfo(info);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(link->isAvailable());
    EXPECT_EQ(TcpDeviceConnTestAccess::channelPorts(*link), tablet.channelPorts());
    EXPECT_EQ(info.protocolVersion, 0x0509u);
    EXPECT_EQ(info.width, 1280);
}

TEST_F(DeviceLink, RefusedVersionsCloseTheLink) {
    // 5.1.0 and 4.0.0, one on each side of the accepted 5.0. The tablet is still told of the
    // refusal, then sent a closing atom of type 2, and no channel is opened.
    for (const std::uint16_t version : {std::uint16_t{0x0510}, std::uint16_t{0x0400}}) {
        TestTablet::Options options;
        options.version = version;
        TestTablet tablet(options);
        EXPECT_EQ(test::errorCodeOf([&] { connect(tablet); }), 7) << version;
        ASSERT_TRUE(
            tablet.waitFor([](const Record& r) { return tabletCountOf(r.deviceAtoms, 2) > 0; }));
        const Record record = tablet.record();
        for (const auto& atom : record.deviceAtoms) {
            if (atom[0] == 7) {
                EXPECT_EQ(atom, (std::vector<std::uint8_t>{7, 5, 0, 0, 0}));
            }
        }
        EXPECT_EQ(record.controlConnections, 0);
    }
}

TEST_F(DeviceLink, PortsInTheSameReadAsTheInfoAreTaken) {
    TestTablet::Options options;
    // Info and ports arrive together, so the reader must go on with the bytes left after the first
    // message. The link has to be available without a single poll.
    options.portsWithFirstInfo = true;
    TestTablet tablet(options);
    auto link = connect(tablet);
    EXPECT_TRUE(link->isAvailable());
}

TEST_F(DeviceLink, AnUnansweredRequestFailsAfterFifteenSeconds) {
    TestTablet::Options options;
    // Construction uses up the only answer, so the next request stays open. The second poll must
    // not send another while it is, which is why just two atoms of type 0 are expected.
    options.infoAnswers = 1;
    TestTablet tablet(options);
    auto link = connect(tablet);
    link->poll();
    link->poll();
    ASSERT_TRUE(
        tablet.waitFor([](const Record& r) { return tabletCountOf(r.deviceAtoms, 0) >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tabletCountOf(tablet.record().deviceAtoms, 0), 2u);
    // The limit is exclusive. The clock has stood at 1000 so far; at 16,000 exactly 15,000 ms have
    // passed and the poll still succeeds, and at 16,001 the link fails, closes and says so once.
    clock.advance(15000);
    EXPECT_NO_THROW(link->poll());
    clock.advance(1);
    LinkAdapterInfo info;
    EXPECT_EQ(test::errorCodeOf([&] { link->getAdapterInfo(info); }), 7);
    EXPECT_FALSE(link->isConnected());
    EXPECT_TRUE(
        tablet.waitFor([](const Record& r) { return tabletCountOf(r.deviceAtoms, 2) == 1; }));
}

TEST_F(DeviceLink, ASilentTabletFailsTheConstruction) {
    TestTablet::Options options;
    options.infoAnswers = 0;
    TestTablet tablet(options);
    // Each reading moves the time by a second, so sixteen of them pass fifteen seconds without any
    // real waiting.
    clock.setStep(1000);
    EXPECT_EQ(test::errorCodeOf([&] { connect(tablet); }), 7);
}

TEST_F(DeviceLink, ATabletAnsweringVersionZeroForEverFailsTheConstruction) {
    TestTablet::Options options;
    options.version = 0;
    TestTablet tablet(options);
    // Version 0 is neither accepted nor refused but asked for again. Every request gets its
    // answer, so a limit on single requests would never end this; construction as a whole needs
    // one. The small step leaves room for several requests.
    clock.setStep(100);
    EXPECT_EQ(test::errorCodeOf([&] { connect(tablet); }), 7);
    EXPECT_GT(tabletCountOf(tablet.record().deviceAtoms, 0), 1u);
}

TEST_F(DeviceLink, ALostConnectionFailsThePoll) {
    TestTablet tablet;
    auto link = connect(tablet);
    tablet.dropDeviceConnections();
    LinkAdapterInfo info;
    // The limit is in real time because the manual clock stands still here. The failure must
    // therefore come from the closed connection and not from the request timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::int32_t code = 0;
    while (code == 0 && std::chrono::steady_clock::now() < deadline) {
        code = test::errorCodeOf([&] { link->getAdapterInfo(info); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(link->isConnected());
    EXPECT_EQ(test::errorCodeOf([&] { link->createNazo(); }), 7);
}

TEST_F(DeviceLink, BuildsAFacadeOnlyOnceAvailable) {
    TestTablet::Options options;
    options.sendPorts = false;
    TestTablet quiet(options);
    auto waiting = connect(quiet);
    // Connected without ports is not enough: there is nowhere to open the channels.
    EXPECT_EQ(test::errorCodeOf([&] { waiting->createNazo(); }), 7);

    options.sendPorts = true;
    options.portsWithFirstInfo = true;
    TestTablet tablet(options);
    auto link = connect(tablet);
    // Each call opens connections of its own, so two facades can exist side by side and the tablet
    // counts two of each kind.
    auto first = link->createNazo();
    auto second = link->createNazo();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(tablet.waitFor(
        [](const Record& r) { return r.controlConnections == 2 && r.eventConnections == 2; }));
}

} // namespace
} // namespace vx::nazo
