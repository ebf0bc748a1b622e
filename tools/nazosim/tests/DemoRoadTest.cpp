// The display side of the demonstration on a real stream: a desktop frame coded by the encoder,
// sent as the host's bulk OUT transfers to an in-process adapter, is decoded there, and the
// adapters tell which display slot and frame the head shows and give its picture back.
#include "core/encoder/TileGeometry.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/transport/Packet.h"
#include "os/Event.h"
#include "os/Handle.h"
#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/demo/InProcessAdapters.h"
#include "tools/nazosim/tests/EncodedFrame.h"
#include "tools/vxhost/SyntheticDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vx::nazosim {

namespace demo_road_test {

namespace tp = nazo::vx3::transport::packet;

constexpr int FrameWidth = 640;
constexpr int FrameHeight = 480;

// The head stream's bytes for one whole frame, coded at the quality.
std::vector<std::uint8_t> codedFrame(const std::vector<std::uint8_t>& pixels,
                                     std::uint8_t quality) {
    std::vector<test::Placement> grid;
    for (int y = 0; y < FrameHeight; y += nazo::vx3::encoder::tileHeight) {
        for (int x = 0; x < FrameWidth; x += nazo::vx3::encoder::tileWidth)
            grid.push_back({x, y, x, y});
    }
    return test::encodedPixelTiles(pixels.data(), FrameWidth * 4, quality, FrameWidth, FrameHeight,
                                   grid, 0x400000);
}

// The host's packets for the head stream: the session tied to stream 0, then the bytes in data
// packets padded to four bytes.
std::vector<std::uint8_t> hostPackets(const std::vector<std::uint8_t>& stream) {
    constexpr std::uint8_t Session = (1 << 5) | 1;
    std::vector<std::uint8_t> bytes(32, 0);
    tp::writeTrans(bytes.data(), Session, 0, 0);
    for (std::size_t at = 0; at < stream.size(); at += 8192) {
        const std::size_t length = std::min<std::size_t>(8192, stream.size() - at);
        std::vector<std::uint8_t> packet(tp::HeaderSize + (length + 3) / 4 * 4, 0);
        tp::writeHeader(packet.data(), tp::Data, 0, 0, static_cast<std::uint32_t>(length));
        packet[8] = Session;
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), length,
                    packet.begin() + tp::HeaderSize);
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    return bytes;
}

} // namespace demo_road_test

TEST(InProcessAdapters, TellTheSlotAndFrameAHeadShowsAndGiveItsPictureBack) {
    using namespace demo_road_test;
    sys::assertion::AssertRecorder asserts;
    const host::SyntheticDesktop desktop(FrameWidth, FrameHeight, 3);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(FrameWidth) * FrameHeight * 4);
    desktop.paint(41, {{0, 0, FrameWidth, FrameHeight}}, pixels.data(), FrameWidth * 4);
    std::vector<std::uint8_t> bytes = hostPackets(codedFrame(pixels, 255));

    InProcessAdapters adapters(demoAdapterDescription(FrameWidth, FrameHeight));
    std::string error;
    host::AdapterPort* port = adapters.plug(0, error);
    ASSERT_NE(port, nullptr) << error;
    void* out = nullptr;
    ASSERT_EQ(port->device().getPipe(0x01, &out), 0);
    const os::OwnedHandle done(os::createEvent(true, false, ""));
    _MUXCOREDDI_COMPLETION writing{done.get(), 0, nullptr, 0, -1};
    EXPECT_GT(port->device().submit(out, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                    &writing, false),
              0);
    ASSERT_TRUE(port->device().waitIdle(std::chrono::seconds(10)));
    ASSERT_TRUE(port->waitHandedOver(std::chrono::seconds(10)));

    const std::vector<host::ShownMark> shown = adapters.takeShown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().mark, (host::FrameMark{3, 41}));
    host::ShownPicture picture;
    ASSERT_TRUE(adapters.picture(3, picture));
    host::ShownPicture wanted{FrameWidth, FrameHeight, {}};
    for (int y = 0; y < FrameHeight; ++y)
        for (int x = 0; x < FrameWidth; ++x) {
            std::uint8_t bgr[3];
            desktop.pixel(41, x, y, bgr);
            wanted.rgb.insert(wanted.rgb.end(), {bgr[2], bgr[1], bgr[0]});
        }
    EXPECT_GE(host::peakSignalToNoise(wanted, picture), 40);
    EXPECT_FALSE(adapters.picture(4, picture)) << "no head shows slot 4";
    EXPECT_GT(adapters.ownWork().count(), 0);
    adapters.unplug(0);
    EXPECT_FALSE(adapters.picture(3, picture)) << "an unplugged adapter shows nothing";
    EXPECT_EQ(asserts.count(), 0u);
}

} // namespace vx::nazosim
