/*
 * Runs the links that need no board (null, pipe, capture and file) and the connection types that
 * create them. A capture or file test switches its medium on with MediumOn, removes a leftover
 * file, writes through a link in an inner scope and reads the result back from the debug
 * directory. The order matters: the switch must be set before the link is constructed, a capture
 * link refuses a file that already exists, and the link must be destroyed before its output is
 * read.
 */
#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/links/CaptureFileConn.h"
#include "core/legacy/links/FileConn.h"
#include "core/legacy/links/FileConnectionTypes.h"
#include "core/legacy/links/NullConn.h"
#include "core/legacy/links/NullConnectionTypes.h"
#include "core/legacy/links/PipeConn.h"
#include "core/legacy/tests/DescriptorLink.h"
#include "core/legacy/tests/ErrorCodeOf.h"
#include "core/legacy/tests/LegacyTestAccess.h"
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/tests/TickClocks.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vx;
using namespace vx::nazo;

namespace {

// A file that can't be opened gives an empty vector and no error, so the capture tests assert the
// size before they index into the result.
std::vector<std::uint8_t> linkFileBytes(const std::string& name) {
    std::ifstream in(std::filesystem::path(sys::debugDirectory(false)) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes with the high byte first, so 00 00 05 00 gives 1280. The index isn't checked:
// the caller must know that at + 3 lies inside the vector.
std::uint32_t linkBig(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Switches a device-less medium on for one test.
struct MediumOn {
    // The keyword CAPTURE sets the value EnableCAPTURE. Declare the object before the link it
    // serves; its destructor takes the value away again, even when an ASSERT leaves the test
    // early.
    explicit MediumOn(std::string keyword) : keyword_(std::move(keyword)) {
        sys::test::setMachineValue("Nazolib", "Enable" + keyword_, "yes");
    }
    ~MediumOn() { sys::test::removeMachineValue("Nazolib", "Enable" + keyword_); }
    std::string keyword_;
};

void linkRemove(const std::string& name) {
    std::filesystem::remove(std::filesystem::path(sys::debugDirectory(false)) / name);
}

} // namespace

TEST(NullConn, ANumberNameLimitsTheBytes) {
    // Leading digits count and the text after them is dropped, so "64abc" gives 64, and a leading
    // space is skipped. A fraction gives 0: "12.5" is not cut down to 12.
    const struct {
        const char* name;
        std::uint64_t limit;
    } cases[] = {{"12.5", 0}, {"0", 0}, {"-3", 0}, {"64abc", 64}, {"", 0}, {" 7", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(nullByteLimit(c.name), c.limit) << c.name;

    NullConn link("64abc", 0x200);
    std::vector<std::uint8_t> bytes(64, 0);
    EXPECT_EQ(link.write(0, bytes.data(), 64), 64);
    EXPECT_EQ(link.write(2, bytes.data(), 64), 64) << "channel 2 is not counted";
    // The first write used up the 64 bytes exactly and channel 2 added nothing, so this byte is
    // the 65th and fails with code 7. The failure also clears the count, or the next 64 bytes
    // would fail too.
    EXPECT_EQ(test::errorCodeOf([&] { link.write(1, bytes.data(), 1); }), 7);
    EXPECT_EQ(link.write(0, bytes.data(), 64), 64) << "the count starts again";
}

TEST(NullConn, CapabilitiesFollowTheProtocolVersion) {
    const struct {
        std::uint32_t version;
        std::uint8_t obType;
        std::uint8_t channels;
        std::size_t packet;
        std::int32_t maxWidth;
    } cases[] = {{0x0201, 1, 1, 512, 1280},
                 {0x3000, 2, 1, 1471, 1280},
                 {0x0502, 1, 1, 512, 2000},
                 {0x0503, 1, 2, 512, 2000},
                 {0x0400, 2, 1, 1471, 1440}};
    for (const auto& c : cases) {
        NullConn link("", c.version);
        NazoCapabilities record;
        link.readCapabilities(record);
        EXPECT_EQ(record.obType, c.obType) << std::hex << c.version;
        EXPECT_EQ(record.protoEngineChannels, c.channels) << std::hex << c.version;
        EXPECT_EQ(link.maxPacketSize(0), c.packet) << std::hex << c.version;
        EXPECT_EQ(record.maxWidth, c.maxWidth) << std::hex << c.version;
        EXPECT_EQ(record.kind, 1u);
        EXPECT_EQ(record.renderingProtocolVersion, c.version);
    }
}

TEST(ConnectionTypes, FacadesOnlyForProtocolVersion512AndUp) {
    NullLinkConnectionType null;
    EXPECT_FALSE(null.createNazo("", 0x100, 0, {}));
    EXPECT_TRUE(null.createNazo("", 0x200, 0, {}));
    EXPECT_TRUE(null.isPresent("anything"));
    NullVX3LinkConnectionType vx3;
    std::uint8_t reply[30] = {};
    const std::uint8_t zero = 0;
    std::uint32_t code = 99;
    ASSERT_EQ(vx3.deviceControl("x", &zero, 1, reply, 30, &code), 30u);
    // Bytes 28 and 29 hold the protocol version high byte first: 0x30, 0x00 is 0x3000, the value
    // describeDevice reports below.
    EXPECT_EQ(reply[28], 0x30);
    EXPECT_EQ(reply[29], 0x00);
    EXPECT_EQ(code, 0u);
    LinkAdapterInfo info;
    vx3.describeDevice(info, "x");
    EXPECT_EQ(info.width, 1280);
    EXPECT_EQ(info.protocolVersion, 0x3000u);

    // createNazo goes through the virtual createConn, so overriding that is enough to hand it a
    // link whose descriptor is 29 bytes, one short of the 30 a descriptor query returns. The
    // facade is then refused with code 7.
    struct ShortType : NullLinkConnectionType {
        std::unique_ptr<NazoConn> createConn(const std::string&, std::uint32_t,
                                             std::uint8_t) override {
            auto link = std::make_unique<test::DescriptorLink>();
            link->descriptorLength = 29;
            return link;
        }
    } shortType;
    EXPECT_EQ(test::errorCodeOf([&] { shortType.createNazo("", 0x200, 0, {}); }), 7);
}

TEST(PipeConn, StaysOffWithoutTheMachineSettingAndAcceptsEveryWrite) {
    PipeConn link("vx-legacy-pipe-off", 0x200);
    std::vector<std::uint8_t> bytes(150000, 1);
    // The pipe is off, yet write reports all 150,000 bytes as taken, so a caller can't tell from
    // the return value.
    EXPECT_EQ(link.write(0, bytes.data(), bytes.size()), 150000);
    EXPECT_FALSE(link.enabled());
    PipeConnectionType type;
    std::uint8_t reply[30] = {};
    const std::uint8_t zero = 0;
    EXPECT_EQ(type.deviceControl("vx-legacy-pipe-off", &zero, 1, reply, 30, nullptr), 30u);
}

TEST(CaptureFileConn, RecordsFramesWithTheirCommandsAndSpans) {
    MediumOn on("CAPTURE");
    linkRemove("frames.cap");
    {
        CaptureFileConn link("frames.cap", 0x200);
        // Each span is a 6-byte command followed by one byte per pixel: 6 + 10 makes 16 here, 6 +
        // 20 makes 26 below.
        std::vector<std::uint8_t> span1 = {0xAF, 0x60, 0, 0, 0, 10};
        span1.resize(16, 0x11);
        std::vector<std::uint8_t> span2 = {0xAF, 0x60, 0, 0, 100, 20};
        span2.resize(26, 0x22);
        const std::vector<std::uint8_t> reg = {0xAF, 0x20, 0x1F, 0x01};
        const std::vector<std::uint8_t> ignored = {0xAF, 0x80, 1, 2};
        const std::vector<std::uint8_t> end = {0xAF, 0xA0};
        link.write(0, span1.data(), span1.size());
        link.write(0, span2.data(), span2.size());
        link.write(0, reg.data(), reg.size());
        link.write(0, ignored.data(), ignored.size());
        // Neither this channel 1 write nor the AF 80 command before it reaches the record, whose
        // payload is only 16 + 26 + 4 + 2 = 48 bytes.
        link.write(1, span1.data(), span1.size());
        link.write(0, end.data(), end.size());
        // A second end with nothing before it still makes a record: 30 header bytes and the 2
        // command bytes.
        link.write(0, end.data(), end.size());
        EXPECT_EQ(link.records(), 2u);
    }
    const std::vector<std::uint8_t> file = linkFileBytes("frames.cap");
    ASSERT_GE(file.size(), 36u + 30 + 48 + 30 + 2);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 4),
              (std::vector<std::uint8_t>{0xAF, 0x00, 0x00, 0x20}));
    EXPECT_EQ(linkBig(file, 8), 1280u);
    EXPECT_EQ(linkBig(file, 16), 24u);
    // The file header is 36 bytes. A record then starts with its own header length in two bytes,
    // the payload length in four, the tag NMNC, the time stamp at 10 and the box from 14 on.
    std::size_t at = 36;
    EXPECT_EQ(file[at] << 8 | file[at + 1], 30);
    EXPECT_EQ(linkBig(file, at + 2), 16u + 26 + 4 + 2);
    EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 6),
                          file.begin() + static_cast<std::ptrdiff_t>(at + 10)),
              "NMNC");
    EXPECT_EQ(linkBig(file, at + 14), 0u);
    EXPECT_EQ(linkBig(file, at + 18), 0u);
    EXPECT_EQ(linkBig(file, at + 22), 20u);
    EXPECT_EQ(linkBig(file, at + 26), 1u);
    at += 30 + 48;
    EXPECT_EQ(linkBig(file, at + 14), 0x7FFFFFFFu);
    EXPECT_EQ(linkBig(file, at + 22), 0xFFFFFFFFu) << "an empty box";
    EXPECT_EQ(file.size(), at + 32);
}

TEST(CaptureFileConn, AWriteOfManyCommandsEndingAFrameIsOneFrame) {
    MediumOn on("CAPTURE");
    linkRemove("batch.cap");
    {
        CaptureFileConn link("batch.cap", 0x200);
        std::vector<std::uint8_t> batch = {0xAF, 0x20, 0x1F, 0x00};
        const std::vector<std::uint8_t> span = {0xAF, 0x61, 0, 0, 4, 2, 2, 0x55, 0xAF, 0xA0};
        batch.insert(batch.end(), span.begin(), span.end());
        link.write(0, batch.data(), batch.size());
        EXPECT_EQ(link.records(), 1u);
    }
    const std::vector<std::uint8_t> file = linkFileBytes("batch.cap");
    ASSERT_EQ(file.size(), 36u + 30 + 14);
    EXPECT_EQ(linkBig(file, 36 + 2), 14u);
    EXPECT_EQ(file.back(), 0xA0);
    linkRemove("batch.cap");
}

// One write of the writer holds many commands: each span widens the box, and pixel bytes that
// read AF A0 end no frame.
TEST(CaptureFileConn, EveryCommandOfAWriteCountsAndOnlyAnEndOfFrameCommandEndsTheFrame) {
    MediumOn on("CAPTURE");
    linkRemove("walk.cap");
    {
        CaptureFileConn link("walk.cap", 0x200);
        // This span has two pixels, and its pixel bytes are AF A0. Only by using the count of 2 to
        // step over them can the walk reach the second span at byte 8.
        std::vector<std::uint8_t> batch = {0xAF, 0x60, 0, 0x0A, 0x05, 2, 0xAF, 0xA0};
        const std::vector<std::uint8_t> second = {0xAF, 0x60, 0x00, 0x05, 0x03, 3, 1, 2, 3};
        batch.insert(batch.end(), second.begin(), second.end());
        link.write(0, batch.data(), batch.size());
        EXPECT_EQ(link.records(), 0u) << "AF A0 inside a span's pixels";
        // The frame ends after the first 6 bytes. The payload is 8 + 9 from the earlier write plus
        // these 6, which is 23; the 7 bytes of the last span never reach the file, since no end
        // follows them.
        const std::vector<std::uint8_t> end = {0xAF, 0x20, 0x1F, 0x00, 0xAF, 0xA0, 0xAF,
                                               0x60, 0,    0,    1,    1,    9};
        link.write(0, end.data(), end.size());
        EXPECT_EQ(link.records(), 1u);
    }
    const std::vector<std::uint8_t> file = linkFileBytes("walk.cap");
    ASSERT_EQ(file.size(), 36u + 30 + 8 + 9 + 6) << "the span after the frame end waits";
    EXPECT_EQ(linkBig(file, 36 + 2), 23u);
    // 0x000A05 = 2565: x 5, y 2; 0x000503 = 1283: x 3, y 1.
    EXPECT_EQ(linkBig(file, 36 + 14), 3u);
    EXPECT_EQ(linkBig(file, 36 + 18), 1u);
    EXPECT_EQ(linkBig(file, 36 + 22), 6u);
    EXPECT_EQ(linkBig(file, 36 + 26), 2u);
    linkRemove("walk.cap");
}

// Ticks of a microsecond, moved by the test alone.
class CaptureTicks : public sys::test::MicrosecondTicks {
public:
    std::int64_t now() const override { return now_; }
    void sleep(std::int32_t) const override {}
    std::int64_t now_ = 0;
};

// The stamp counts the milliseconds spent outside write in 64 bits and records their low 32:
// past 2^32 ms it wraps and the frame is still written.
TEST(CaptureFileConn, TheTimeStampCountsTimeOutsideWriteAndWrapsAt32Bits) {
    MediumOn on("CAPTURE");
    linkRemove("stamp.cap");
    CaptureTicks clock;
    clock.now_ = 5'000'000'000'000LL; // an arbitrary start
    const std::vector<std::uint8_t> end = {0xAF, 0xA0};
    const std::vector<std::uint8_t> ignored = {0xAF, 0x80, 1, 2};
    {
        CaptureFileConn link("stamp.cap", 0x200, clock);
        clock.now_ += 40'500; // 40.5 ms
        link.write(0, end.data(), end.size());
        clock.now_ += 1'000;
        link.write(0, ignored.data(), ignored.size()); // ignored: the watch keeps running
        // The total is now 40.5 + 1 + 1.999 = 43.499 ms, stamped as 43. Cutting each interval to
        // whole milliseconds before adding would give 40 + 2 = 42, so the fraction has to be
        // carried.
        clock.now_ += 1'999;
        link.write(0, end.data(), end.size());
        // 43.499 ms plus 2^32 - 36 ms is 2^32 + 7.499 ms, whose low 32 bits are 7. The shift needs
        // a 64-bit operand, because 1 << 32 doesn't fit an int.
        clock.now_ += ((std::int64_t{1} << 32) - 43 + 7) * 1000; // past 2^32 ms in all
        link.write(0, end.data(), end.size());
        EXPECT_EQ(link.records(), 3u);
    }
    const std::vector<std::uint8_t> file = linkFileBytes("stamp.cap");
    ASSERT_EQ(file.size(), 36u + 3 * 32);
    EXPECT_EQ(linkBig(file, 36 + 10), 40u);
    EXPECT_EQ(linkBig(file, 36 + 32 + 10), 43u);
    EXPECT_EQ(linkBig(file, 36 + 64 + 10), 7u);
    linkRemove("stamp.cap");
}

TEST(CaptureFileConn, WritesOnlyNewFilesInTheDebugDirectory) {
    // This must come before the MediumOn: with capturing off even a good name is refused, with
    // code 8.
    EXPECT_EQ(test::errorCodeOf([] { CaptureFileConn link("off.cap", 0x200); }), 8);
    MediumOn on("CAPTURE");
    EXPECT_EQ(test::errorCodeOf([] { CaptureFileConn link("", 0x200); }), 3);
    EXPECT_THROW(CaptureFileConn("../outside.cap", 0x200), sys::FileException);
    {
        std::ofstream keep(std::filesystem::path(sys::debugDirectory(false)) / "kept.cap");
        keep << "mine";
    }
    EXPECT_THROW(CaptureFileConn("kept.cap", 0x200), sys::FileException);
    const auto kept = linkFileBytes("kept.cap");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine") << "never truncated";
    linkRemove("kept.cap");
    CaptureFileConnectionType type;
    std::uint8_t reply[30];
    const std::uint8_t zero = 0;
    EXPECT_EQ(test::errorCodeOf([&] { type.deviceControl("none", &zero, 1, reply, 30, nullptr); }),
              7);
}

TEST(FileConn, DumpsTextAndRefusesPathsOutsideTheDebugDirectory) {
    // The sequence %20 becomes a colon, so the result is an absolute path with a drive. The link
    // made from it further down therefore gets no file, though its constructor doesn't throw.
    EXPECT_EQ(fileLinkName("C%20\\out.bin"), "C:\\out.bin");
    MediumOn on("FILEX");
    linkRemove("dump.txt");
    {
        FileConn link("dump.txt", true, 0x200);
        ASSERT_TRUE(FileConnTestAccess::hasFile(link));
        const std::uint8_t bytes[2] = {0xAF, 0x60};
        EXPECT_EQ(link.write(0, bytes, 2), 0);
        link.sync(true);
        link.write(1, bytes, 2);
    }
    const auto text = linkFileBytes("dump.txt");
    // Each byte is two hex digits and a space. The pair appears once, so the channel 1 write left
    // nothing.
    EXPECT_EQ(std::string(text.begin(), text.end()), "AF 60 \n");
    linkRemove("dump.txt");
    FileConn outside("C%20\\out.bin", true, 0x200);
    EXPECT_FALSE(FileConnTestAccess::hasFile(outside));
    FileConn off("raw.bin", false, 0x200);
    EXPECT_FALSE(FileConnTestAccess::hasFile(off)) << "FILE is still off";

    FileConnectionType type(false);
    std::uint8_t reply[30] = {};
    const std::uint8_t zero = 0;
    const std::uint8_t six = 6;
    // The descriptor query is answered even for an unknown name and while FILE is off; request 6
    // fails with code 7.
    ASSERT_EQ(type.deviceControl("unknown", &zero, 1, reply, 30, nullptr), 30u);
    EXPECT_EQ(descriptorVersion(reply), 0x200);
    EXPECT_EQ(
        test::errorCodeOf([&] { type.deviceControl("unknown", &six, 1, reply, 30, nullptr); }), 7);
}
