/*
 * Exercises the USB link from its connection type up to a device facade, against a simulated
 * board. A BoardSetup describes the board, a BoardWorld puts it behind a connection type, and that
 * type lists it, opens a bare link or builds a facade; the tests then compare what the caller got
 * with what the board recorded. Some steps depend on order: capabilities are read before the
 * channel count or area is checked, and a removal is signalled to the type before the link is
 * asked why it closed.
 */
#include "core/legacy/device/NazoImpl.h"
#include "core/legacy/links/LUsbBoards.h"
#include "core/legacy/links/LUsbConn.h"
#include "core/legacy/links/UsbLinkErrors.h"
#include "core/legacy/tests/links/BoardWorld.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::nazo;
using vx::nazo::test::BoardWorld;
using vx::nazosim::BoardForm;
using vx::nazosim::BoardSetup;

namespace {

std::vector<std::uint8_t> usbEdid(std::uint8_t extensions) {
    std::vector<std::uint8_t> edid(128 * (1 + extensions), 0x11);
    const std::uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::copy(header, header + 8, edid.begin());
    edid[126] = extensions;
    std::uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = static_cast<std::uint8_t>(sum + edid[static_cast<std::size_t>(i)]);
    // Makes the 128 bytes of the base block add up to 0 modulo 256. With one extension the first
    // 127 sum to 1530 + 118 * 17 + 1 = 3537, which is 209 in a byte, so 47 is stored. A sum of 0
    // gives 0x100, which the cast turns back into 0.
    edid[127] = static_cast<std::uint8_t>(0x100 - sum);
    return edid;
}

BoardSetup usbSetup(BoardForm form) {
    BoardSetup setup;
    setup.form = form;
    if (form == BoardForm::Pirra) {
        setup.chipBits = 1;
        setup.variantRegister = 0x90; // variant 1, two endpoints wanted
    }
    // One extension makes the EDID 256 bytes long, so a reader that stops after the base block can
    // be told from one that doesn't.
    setup.edid = usbEdid(1);
    return setup;
}

std::vector<std::uint8_t> usbConfigurationFor(BoardForm form) {
    return form == BoardForm::Fpga ? test::ncfFile(5035, 3000) : std::vector<std::uint8_t>{};
}

// Returns 0 when nothing is thrown. An exception of another type isn't caught here and fails the
// test.
std::uint32_t usbCodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const sys::MessageException& e) {
        return e.getMessageId();
    }
    return 0;
}

} // namespace

TEST(UsbStatus, TextsAndCapabilityCrc) {
    // The top two bits of the word choose the wording: 3 is Asic, 2 FPGA, 1 Micro, and 0 leaves
    // the bare number. 0x9000A500 starts with binary 10, so it is read as FPGA, and its second
    // lowest byte is the FifoStatus A5.
    EXPECT_EQ(usbStatusText(0xC0010000), "C0010000 Asic Blanking=Black");
    EXPECT_EQ(usbStatusText(0x9000A500),
              "9000A500 FPGA BootType=Unknown Blanking=None FifoStatus=A5");
    EXPECT_EQ(usbStatusText(0x40000381),
              "40000381 Micro CfgRetries=3 ProtocolErrors=No Reconfigure=Yes");
    EXPECT_EQ(usbStatusText(0x00000000), "00000000");
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(descriptorCrc(abc, 3), 0x143u);
    EXPECT_EQ(descriptorCrc(abc, 1), 0xC38u);
}

class UsbStack : public ::testing::TestWithParam<BoardForm> {};

// A board of each form arrives, is listed, becomes a device facade that sets a mode and shows a
// frame the board decodes back to the picture, and leaves.
TEST_P(UsbStack, ABoardArrivesShowsAFrameAndLeaves) {
    BoardWorld world(usbSetup(GetParam()), usbConfigurationFor(GetParam()));
    std::vector<LinkAdapterInfo> list;
    world.type->listDevices(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "0120-FG1");
    EXPECT_EQ(list[0].deviceCode, 0x01000120u);
    EXPECT_EQ(list[0].width, 1280);
    EXPECT_TRUE(world.type->isPresent("0120-FG1"));

    std::unique_ptr<Nazo> facade = world.type->createNazo("0120-FG1", 512, 0, [](bool) {});
    ASSERT_TRUE(facade);
    const sys::VideoMode mode(sys::VideoTiming(640, 480, 60), 16);
    ASSERT_TRUE(facade->isModeSupported(mode));
    facade->setMode(mode);
    facade->enableCache();
    std::vector<std::uint16_t> picture(640 * 480);
    // Column and row steps differ, so shifted or swapped pixels break the comparison. The largest
    // value, 639 * 37 + 479 * 101 = 72022, doesn't fit 16 bits and wraps to 6486.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint16_t>((i % 640) * 37 + (i / 640) * 101);
    auto surface =
        sys::createSurface(reinterpret_cast<const std::uint8_t*>(picture.data()), 640 * 2, 640, 480,
                           sys::FourCC("NM16"), sys::geometry::Transform::identity());
    facade->drawSurface({0, 0, 640, 480}, *surface, 255);
    facade->flush(true, true);
    EXPECT_EQ(world.board.drain(), 0u) << "every command decodes";
    EXPECT_EQ(world.board.displayed16(), picture);
    std::uint32_t host = 0, device = 0;
    EXPECT_TRUE(facade->verifyDisplayedFrame(host, device)) << host << " " << device;

    EdidBuffer edid;
    EXPECT_TRUE(facade->readEdid(edid));
    EXPECT_EQ(edid.length, GetParam() == BoardForm::Fpga ? 128 : 256)
        << "FPGA boards read the base block alone";
    if (GetParam() != BoardForm::Fpga) {
        // Each 128-byte block takes requests of 64, 64 and 3 bytes, 131 in all, so two blocks make
        // six requests.
        EXPECT_EQ(world.board.requestLengths(0x02),
                  (std::vector<std::uint16_t>{64, 64, 3, 64, 64, 3}));
    }

    EXPECT_FALSE(facade->closedByRemoval());
    // The event alone closes the link: the simulated board is still there and leaves only further
    // down. So the Closed code comes from the notification, not from a failed transfer.
    world.type->handle(nullptr, LinkNotificationEvent{"0120-FG1", 1, nullptr, nullptr});
    EXPECT_EQ(usbCodeOf([&] { facade->flush(true, true); }), usbcode::Closed);
    EXPECT_TRUE(facade->closedByRemoval()) << "its users tell the board's leaving from a fault";
    facade.reset();
    world.leave();
    // The list still holds the entry from the first call, so an empty result also shows that
    // listDevices clears what it is given.
    world.type->listDevices(list);
    EXPECT_TRUE(list.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, UsbStack,
                         ::testing::Values(BoardForm::Dunmo, BoardForm::Pirra, BoardForm::Fpga),
                         [](const ::testing::TestParamInfo<BoardForm>& form) {
                             return form.param == BoardForm::Dunmo   ? "Dunmo"
                                    : form.param == BoardForm::Pirra ? "Pirra"
                                                                     : "Fpga";
                         });

TEST(UsbBoards, TheStatusWordPicksTheBoard) {
    for (const BoardForm form : {BoardForm::Dunmo, BoardForm::Pirra, BoardForm::Fpga}) {
        BoardWorld world(usbSetup(form), usbConfigurationFor(form));
        auto link = world.type->createConn("0120-FG1", 512, 0);
        auto* usb = dynamic_cast<LUsbConn*>(link.get());
        ASSERT_NE(usb, nullptr);
        // Each cast is compared with the form it belongs to, so a board of the wrong class fails
        // twice: for the class it has and for the one it lacks.
        EXPECT_EQ(dynamic_cast<LUsbConnDunmo*>(&usb->board()) != nullptr, form == BoardForm::Dunmo);
        EXPECT_EQ(dynamic_cast<LUsbConnPirra*>(&usb->board()) != nullptr, form == BoardForm::Pirra);
        EXPECT_EQ(dynamic_cast<LUsbConnFpga*>(&usb->board()) != nullptr, form == BoardForm::Fpga);
    }
}

TEST(UsbBoards, PirraEndpointsAndDunmoAreaFollowTheBoard) {
    BoardSetup pirra = usbSetup(BoardForm::Pirra);
    {
        BoardWorld world(pirra);
        auto link = world.type->createConn("0120-FG1", 512, 0);
        NazoCapabilities c;
        link->readCapabilities(c);
        EXPECT_EQ(c.protoEngineChannels, 2);
        EXPECT_LE(c.maxArea, 2073600);
    }
    // The variant register still asks for two endpoints, but a board that lacks the second one
    // gets a single channel.
    pirra.secondEndpoint = false;
    {
        BoardWorld world(pirra);
        auto link = world.type->createConn("0120-FG1", 512, 0);
        NazoCapabilities c;
        link->readCapabilities(c);
        EXPECT_EQ(c.protoEngineChannels, 1);
    }
    // A descriptor that says MaxArea 1,920,000: variant 0 keeps 1,500,000, variant 1 the value.
    const std::uint32_t area = 1920000;
    // The last four bytes hold the area with the low byte first: 1920000 is 0x1D4C00, so they are
    // 00 4C 1D 00.
    const std::vector<std::uint8_t> payload = {1,
                                               0,
                                               0,
                                               0x00,
                                               0x02,
                                               4,
                                               static_cast<std::uint8_t>(area),
                                               static_cast<std::uint8_t>(area >> 8),
                                               static_cast<std::uint8_t>(area >> 16),
                                               static_cast<std::uint8_t>(area >> 24)};
    {
        // The walk steps over descriptors of other types to the capability descriptor.
        BoardSetup dunmo = usbSetup(BoardForm::Dunmo);
        dunmo.capabilities = payload;
        // Variant 1 is needed here, because variant 0 would limit the area to 1,500,000 and hide
        // whether the descriptor had been found.
        dunmo.variantRegister = 1;
        // Two descriptors, each starting with its own length: 4 bytes of type 0x21 and 3 of type
        // 0x24. The walk steps 4 and then 3 bytes to get past them.
        dunmo.descriptorsBefore = {4, 0x21, 0xAA, 0xBB, 3, 0x24, 0xCC};
        BoardWorld world(dunmo);
        auto link = world.type->createConn("0120-FG1", 512, 0);
        NazoCapabilities c;
        link->readCapabilities(c);
        EXPECT_EQ(c.maxArea, 1920000) << "the capability descriptor after two others applies";
    }
    for (const std::uint8_t variant : {std::uint8_t{0}, std::uint8_t{1}}) {
        BoardSetup dunmo = usbSetup(BoardForm::Dunmo);
        dunmo.capabilities = payload;
        dunmo.variantRegister = variant;
        BoardWorld world(dunmo);
        auto link = world.type->createConn("0120-FG1", 512, 0);
        NazoCapabilities c;
        link->readCapabilities(c);
        EXPECT_EQ(c.maxArea, variant ? 1920000 : 1500000) << int{variant};
        EXPECT_EQ(world.board.vendorRegister(0xC41F), 1);
    }
}

TEST(UsbBoards, AWrongCapabilityCrcOrAClosedLinkSendsNothing) {
    BoardSetup setup = usbSetup(BoardForm::Dunmo);
    setup.capabilities = {1, 0, 0};
    setup.wrongCrc = true;
    BoardWorld world(setup);
    auto link = world.type->createConn("0120-FG1", 512, 0);
    NazoCapabilities c;
    // The wrong check value raises no exception here; it shows when the write below takes 0 bytes.
    link->readCapabilities(c);
    const std::uint8_t bytes[4] = {0xAF, 0x20, 0xFF, 0x00};
    EXPECT_EQ(link->write(0, bytes, 4), 0);

    BoardWorld open(usbSetup(BoardForm::Dunmo));
    auto other = open.type->createConn("0120-FG1", 512, 0);
    // Closes the board object directly, with no removal event, which is why closedByRemoval stays
    // false.
    dynamic_cast<LUsbConn&>(*other).board().close();
    EXPECT_EQ(other->write(0, bytes, 4), 0) << "a closed link reports the write failed";
    EXPECT_EQ(usbCodeOf([&] { other->sync(true); }), usbcode::Closed);
    EXPECT_FALSE(other->closedByRemoval()) << "a link its owner closed did not lose its board";
}

// What fails on a link because its board left is expected, and its users tell it from a fault.
TEST(UsbBoards, ALinkClosedByItsBoardsRemovalSaysSo) {
    BoardWorld world(usbSetup(BoardForm::Dunmo));
    auto link = world.type->createConn("0120-FG1", 512, 0);
    EXPECT_FALSE(link->closedByRemoval());
    world.type->handle(nullptr, LinkNotificationEvent{"0120-FG1", 1, nullptr, nullptr});
    EXPECT_EQ(usbCodeOf([&] { link->sync(true); }), usbcode::Closed);
    EXPECT_TRUE(link->closedByRemoval());
}

TEST(UsbBoards, AnFpgaBoardBootsOnceFromItsConfiguration) {
    BoardWorld world(usbSetup(BoardForm::Fpga), test::ncfFile(5035, 3000));
    auto link = world.type->createConn("0120-FG1", 512, 0);
    std::uint8_t descriptor[30] = {};
    const std::uint8_t request = 0;
    // The first query triggers the boot, so the bit stream length and the status word are checked
    // only after it. A value of 2 in the top two bits is the FPGA kind.
    ASSERT_EQ(link->query(&request, 1, descriptor, 30), 30u);
    EXPECT_EQ(world.board.bitStreamBytes(), 3000u);
    EXPECT_EQ(world.board.statusWord() >> 30, 2u);
    const auto resets = world.board.requestCount(0x11);
    link->selectConfiguration(0);
    EXPECT_EQ(world.board.requestCount(0x11), resets)
        << "the loaded configuration is not sent again";
    // Asking for a configuration that can't be booted also closes the link: the sync after it
    // reports Closed.
    EXPECT_EQ(usbCodeOf([&] { link->selectConfiguration(1); }), usbcode::BootFailed);
    EXPECT_EQ(usbCodeOf([&] { link->sync(false); }), usbcode::Closed);
}

// After its reset an FPGA board may refuse its status for a while: the boot reads it up to five
// times, half a second apart (4.5 s of waiting in all).
TEST(UsbBoards, AnFpgaBootReadsTheStatusUpToFiveTimes) {
    // Four refusals leave the fifth read to succeed, and the boot goes on to send the bit stream;
    // with five the limit is used up and none of it is sent.
    for (const int refusals : {4, 5}) {
        SCOPED_TRACE(refusals);
        BoardSetup setup = usbSetup(BoardForm::Fpga);
        setup.statusRefusalsAfterReset = refusals;
        BoardWorld world(setup, test::ncfFile(5035, 3000));
        auto link = world.type->createConn("0120-FG1", 512, 0);
        std::uint8_t descriptor[30] = {};
        const std::uint8_t request = 0;
        const std::size_t before = world.board.requestCount(0x06);
        if (refusals < 5) {
            EXPECT_EQ(link->query(&request, 1, descriptor, 30), 30u);
            EXPECT_EQ(world.board.bitStreamBytes(), 3000u);
        } else {
            EXPECT_NE(usbCodeOf([&] { link->query(&request, 1, descriptor, 30); }), 0u);
            EXPECT_EQ(world.board.bitStreamBytes(), 0u);
            EXPECT_EQ(world.board.requestCount(0x06) - before, 5u) << "no sixth attempt";
        }
    }
}

TEST(UsbConnectionType, DevicesWithoutASerialAreNeverListedNorOpened) {
    BoardSetup setup = usbSetup(BoardForm::Dunmo);
    setup.serial.clear();
    BoardWorld world(setup);
    std::vector<LinkAdapterInfo> list;
    world.type->listDevices(list);
    EXPECT_TRUE(list.empty());
    // A board without a serial can't be reached by a made-up name either: the type reports
    // NotFound instead of opening it.
    EXPECT_EQ(usbCodeOf([&] { world.type->createConn("0120---#000", 512, 0); }), usbcode::NotFound);
    EXPECT_FALSE(world.type->isPresent("0120-FG1"));
}

TEST(UsbConnectionType, SimulatorMarkersInASerialRerouteNothingWhileSimulatorsAreOff) {
    BoardSetup setup = usbSetup(BoardForm::Dunmo);
    setup.serial = u"VX_PIPE_NAZOSIM_probe";
    BoardWorld world(setup);
    // The marker is an ordinary part of the name here, the text after the first dash, as FG1 is
    // elsewhere. The test switches no simulator on, so the name has to lead to the board.
    auto link = world.type->createConn("0120-VX_PIPE_NAZOSIM_probe", 512, 0);
    const std::uint8_t six = 6;
    std::uint8_t status[4] = {};
    EXPECT_EQ(link->query(&six, 1, status, 4), 4u) << "the board itself answers";
    EXPECT_GE(world.board.requestCount(0x06), 2u);
}
