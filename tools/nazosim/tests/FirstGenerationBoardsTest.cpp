// A first-generation board plugged into the host: draw commands the host's USB services carry to
// it, however the transfers cut them, end on its scan-out as the picture drawn, and the frame
// marker it shows, its picture and the bytes it took are what the streaming job reads.
#include "tools/nazosim/legacy/FirstGenerationBoards.h"
#include "tools/vxhost/HostTable.h"
#include "tools/vxhost/SyntheticDesktop.h"

#include "os/Event.h"
#include "os/Handle.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::nazosim {

namespace first_generation_boards_test {

constexpr int BoardWidth = 640;
constexpr int BoardHeight = 480;
// An OUT endpoint, since bit 7 of the address is clear.
constexpr std::uint8_t BoardDrawEndpoint = 0x01;

using Bytes = std::vector<std::uint8_t>;

// A register write takes four bytes: 0xAF, which begins every command here, then 0x20, the
// register and its value.
void putRegister(Bytes& stream, std::uint8_t reg, std::uint8_t value) {
    stream.insert(stream.end(), {0xAF, 0x20, reg, value});
}

// The desktop's frame as 16-bit samples.
std::vector<std::uint16_t> desktopSamples(std::uint8_t slot, std::uint64_t frame) {
    const host::SyntheticDesktop desktop(BoardWidth, BoardHeight, slot);
    std::vector<std::uint16_t> samples;
    for (int y = 0; y < BoardHeight; ++y) {
        for (int x = 0; x < BoardWidth; ++x) {
            std::uint8_t bgr[3];
            desktop.pixel(frame, x, y, bgr);
            // Keeps the top five, six and five bits of red, green and blue. The lower bits are
            // lost, so the frame's mark has to be readable from the reduced colours.
            samples.push_back(
                static_cast<std::uint16_t>((bgr[2] >> 3) << 11 | (bgr[1] >> 2) << 5 | bgr[0] >> 3));
        }
    }
    return samples;
}

// The samples as the scan-out widens them to 8-bit levels.
Bytes widened(const std::vector<std::uint16_t>& samples) {
    Bytes rgb;
    for (const std::uint16_t sample : samples) {
        // The top bits of a channel are repeated in its low bits, so that full stays full: 31
        // becomes 248 | 7 = 255, where a shift alone would end at 248. A red of 200 is sent as 25
        // and comes back as 206.
        const unsigned red = sample >> 11;
        const unsigned green = sample >> 5 & 0x3F;
        const unsigned blue = sample & 0x1F;
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(red << 3 | red >> 2),
                               static_cast<std::uint8_t>(green << 2 | green >> 4),
                               static_cast<std::uint8_t>(blue << 3 | blue >> 2)});
    }
    return rgb;
}

// A 16-bit scan-out of the picture's size from address 0, the samples written in commands of
// 256, and an end of frame.
Bytes drawStream(const std::vector<std::uint16_t>& samples) {
    Bytes stream;
    putRegister(stream, 0, 0);
    // Sizes go out as a high and a low byte: 640 is 2 and 128, 480 is 1 and 224.
    putRegister(stream, 15, BoardWidth >> 8);
    putRegister(stream, 16, BoardWidth & 0xFF);
    putRegister(stream, 23, BoardHeight >> 8);
    putRegister(stream, 24, BoardHeight & 0xFF);
    for (std::uint8_t reg = 0x20; reg < 0x23; ++reg)
        putRegister(stream, reg, 0);
    putRegister(stream, 0x23, 0);
    // The length of a row in bytes, two for each sample: 1280 is 5 and 0.
    putRegister(stream, 0x24, (2 * BoardWidth) >> 8);
    putRegister(stream, 0x25, (2 * BoardWidth) & 0xFF);
    for (std::size_t at = 0; at < samples.size(); at += 256) {
        const std::size_t count = std::min<std::size_t>(256, samples.size() - at);
        // Addresses count bytes, not samples, and are sent in three bytes, highest first. The last
        // command of a full picture starts at 0x095E00, so three are enough.
        const auto address = static_cast<std::uint32_t>(2 * at);
        // A full run of 256 does not fit the count byte and is sent as 0, which the board has to
        // take as 256.
        stream.insert(stream.end(),
                      {0xAF, 0x68, static_cast<std::uint8_t>(address >> 16),
                       static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
                       static_cast<std::uint8_t>(count)});
        // Samples travel with the high byte first, whatever the order in memory.
        for (std::size_t i = 0; i < count; ++i)
            stream.insert(stream.end(), {static_cast<std::uint8_t>(samples[at + i] >> 8),
                                         static_cast<std::uint8_t>(samples[at + i])});
    }
    stream.insert(stream.end(), {0xAF, 0xA0});
    return stream;
}

// Writes the bytes to the endpoint through the host's USB services, in transfers of `piece`.
void send(host::ScriptedDevice& device, const Bytes& bytes, std::size_t piece) {
    // A failed ASSERT in here leaves only this function, and the calling test goes on. The piece
    // must not be 0, or the loop would not advance.
    const _MUXCOREDDI_USB services = host::scriptedUsbServices();
    void* pipe = nullptr;
    ASSERT_EQ(services.pfnGetPipe(device.hostDevice(), BoardDrawEndpoint, &pipe), 0);
    const os::OwnedHandle event(os::createEvent(true, false, ""));
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const auto length = static_cast<std::uint32_t>(std::min(piece, bytes.size() - at));
        // The status starts at -1, so the 0 checked below can only come from a finished transfer.
        // The completion lives for one pass of the loop, which is why the device must be idle
        // before the pass ends.
        _MUXCOREDDI_COMPLETION completion{event.get(), 0, nullptr, 0, -1};
        ASSERT_GT(services.pfnSubmitWrite(pipe, bytes.data() + at, length, &completion), 0);
        ASSERT_TRUE(device.waitIdle(std::chrono::seconds(10)));
        ASSERT_EQ(completion.status, 0);
    }
}

// A vendor request to the device without a data stage: the length in the setup bytes is 0, so no
// buffer is given. Returns the service's result, 0 on success.
std::int32_t endBatch(host::ScriptedDevice& device) {
    const std::uint8_t setup[8] = {0x40, 0x14, 0, 0, 0, 0, 0, 0};
    std::uint16_t moved = 0;
    return host::scriptedUsbServices().pfnControlTransfer(device.hostDevice(), setup, nullptr,
                                                          &moved, 1000);
}

} // namespace first_generation_boards_test

using namespace first_generation_boards_test;

TEST(FirstGenerationBoards, ShowTheFrameDrawnHoweverTheTransfersCutTheCommands) {
    const std::vector<std::uint16_t> samples = desktopSamples(11, 77);
    const Bytes stream = drawStream(samples);
    // Whole, and cut inside commands at odd places.
    for (const std::size_t piece :
         {stream.size(), std::size_t{65536}, std::size_t{4099}, std::size_t{1021}}) {
        SCOPED_TRACE(piece);
        // New boards for each size of transfer, so that marks, byte counts and errors start from
        // nothing.
        FirstGenerationBoards boards(BoardSetup{});
        std::string error;
        host::PluggedAdapter* plugged = boards.plug(0, error);
        ASSERT_NE(plugged, nullptr) << error;
        send(plugged->device(), stream, piece);
        // Each byte counts once, however it was cut: 11 register writes are 44 bytes, 1200 draw
        // commands 7200 and their samples 614400, and the end of frame 2, which makes 621646.
        EXPECT_EQ(plugged->wireBytes(), stream.size());

        const std::vector<host::ShownMark> shown = boards.takeShown();
        ASSERT_EQ(shown.size(), 1u) << "one end of frame, one mark";
        EXPECT_EQ(shown[0].mark, (host::FrameMark{11, 77}));
        host::ShownPicture picture;
        ASSERT_TRUE(boards.picture(11, picture));
        ASSERT_EQ(picture.width, BoardWidth);
        ASSERT_EQ(picture.height, BoardHeight);
        // The match must be exact: the commands carry the samples unchanged, and the loss to 16
        // bits is in the expected picture too.
        EXPECT_TRUE(picture.rgb == widened(samples)) << "the picture drawn";
        EXPECT_FALSE(boards.picture(12, picture)) << "no board shows another slot";
        // After a whole stream no command is left open, so the end of the batch must not add an
        // error.
        EXPECT_EQ(endBatch(plugged->device()), 0);
        EXPECT_EQ(boards.decodeErrors(), 0u);
    }
}

TEST(FirstGenerationBoards, TheScanOutWidensSixteenBitSamplesToFullLevels) {
    // White, black and the top of each channel, then an end of frame.
    const std::vector<std::uint16_t> samples = {0xFFFF, 0x0000, 0xF800, 0x07E0, 0x001F};
    Bytes stream;
    putRegister(stream, 15, 0);
    // A picture of five samples in one row, small enough to compare byte by byte.
    putRegister(stream, 16, static_cast<std::uint8_t>(samples.size()));
    putRegister(stream, 24, 1);
    stream.insert(stream.end(), {0xAF, 0x68, 0, 0, 0, static_cast<std::uint8_t>(samples.size())});
    for (const std::uint16_t sample : samples)
        stream.insert(stream.end(),
                      {static_cast<std::uint8_t>(sample >> 8), static_cast<std::uint8_t>(sample)});
    // Uses a board directly, without the set of boards around it. It is declared before the device
    // made from its script, so it is destroyed after it.
    FirstGenerationBoard board(BoardSetup{});
    host::ScriptedDevice device(board.script());
    // Transfers of three bytes also cut samples in two: the second sample has its high byte at the
    // end of one transfer and its low byte at the start of the next.
    send(device, stream, 3);
    int width = 0;
    int height = 0;
    EXPECT_EQ(board.displayedRgb(width, height),
              (Bytes{255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(board.drain(), 0u);
}

TEST(FirstGenerationBoards, ACommandThatAnEndOfBatchCutsShortIsADecodeFailure) {
    FirstGenerationBoards boards(BoardSetup{});
    std::string error;
    host::PluggedAdapter* plugged = boards.plug(0, error);
    ASSERT_NE(plugged, nullptr) << error;
    // A register write without its value, three bytes of four. Until the batch ends it is only
    // unfinished and not yet an error.
    send(plugged->device(), {0xAF, 0x20, 15}, 3);
    EXPECT_EQ(boards.decodeErrors(), 0u) << "the rest may still come";
    // The request itself succeeds; the failure shows only in the count of decode errors.
    EXPECT_EQ(endBatch(plugged->device()), 0);
    EXPECT_EQ(boards.decodeErrors(), 1u);
    // The board goes on with the next batch, and its failures outlive its unplugging.
    send(plugged->device(), {0xAF, 0x20, 16, 9}, 4);
    // This batch holds a whole command, so the count must stay at 1, both for this batch and after
    // the unplug.
    EXPECT_EQ(endBatch(plugged->device()), 0);
    boards.unplug(0);
    EXPECT_EQ(boards.decodeErrors(), 1u);
}

} // namespace vx::nazosim
