/*
 * Feeds hand-made packets through the cutter into the two dump formats and compares the text, then
 * runs whole file transports and reads back what they wrote. The cutter splits the bytes of each
 * write into packets and passes them to the output, which prints them. State is carried from one
 * write to the next, such as a packet still missing its end, an atom not yet finished and the
 * stream named by a TRANS packet, so the order of packets matters. In the transport tests the
 * stream and transport go out of scope before the file is read.
 */
#include "core/transport/FileTransport.h"
#include "core/transport/NazoOutput.h"
#include "core/transport/StreamOutput.h"
#include "core/transport/TransferCutter.h"
#include "core/transport/tests/TransportWorld.h"
#include "os/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vx::nazo::vx3::transport {
namespace {

// An output that keeps its text for the test to read.
template <class Output> struct Dump {
    // The plain pointer is taken before the stream is moved into the output. It stays usable only
    // as long as the output lives.
    template <class... Args> explicit Dump(Args... args) {
        auto stream = std::make_unique<std::ostringstream>();
        text = stream.get();
        output = std::make_unique<Output>(std::move(stream), args...);
    }
    std::ostringstream* text;
    std::unique_ptr<Output> output;
};

std::vector<std::uint8_t> transPacket(std::uint8_t sessionSeq, std::uint8_t stream) {
    std::vector<std::uint8_t> bytes(32);
    packet::writeTrans(bytes.data(), sessionSeq, stream, 0);
    return bytes;
}

// A DATA packet padded to a multiple of 4, as the writers send it.
std::vector<std::uint8_t> dataPacket(std::uint8_t sessionSeq, std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes = test::makePacket(packet::Data, sessionSeq, payload);
    // Rounds up to the next multiple of 4: a 16-byte header with 13 bytes of payload makes 29,
    // padded to 32. The length field was written before this and still says 13, so the padding is
    // not taken for payload.
    bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
    return bytes;
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(PacketDump, TextDumpOfATransAndADataPacketInOneTransfer) {
    Dump<StreamOutput> dump(true);
    TransferCutter cutter(*dump.output);
    // Two bytes of length and the 11 bytes a0 to aa that it announces.
    std::vector<std::uint8_t> payload(13, 0);
    packet::writeU16(payload.data(), 11);
    for (std::uint8_t i = 0; i < 11; ++i)
        payload[2 + i] = static_cast<std::uint8_t>(0xA0 + i);
    const auto bytes = joined({transPacket(0x04, 4), dataPacket(0x04, payload)});
    ASSERT_EQ(bytes.size(), 64u);
    cutter.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // Each packet gets its own BEGIN and END although both came in one write. Both are 32 bytes
    // long: the first size is printed in decimal, the later ones in hexadecimal, where 32 is 20.
    EXPECT_EQ(dump.text->str(), "<<< BEGIN TRANSMISSION size=32>>>\n"
                                "<<PACKET>>\n"
                                "  TRANS b=0 f=0 l=16 ss=4 off=0 fl= [ ctr=0 fl= ]\n"
                                "<<< END TRANSMISSION size=20>>>\n"
                                "<<< BEGIN TRANSMISSION size=20>>>\n"
                                "<<PACKET>>\n"
                                "  DATA b=0 f=0 l=13 ss=4 off=0 fl= [ATOM a0 a1 a2 a3 a4 a5 a6 a7 "
                                "a8 a9 aa\n"
                                "]\n"
                                "<<< END TRANSMISSION size=20>>>\n");
}

// With false, the dump shows only the first 8 payload bytes of a packet but keeps count of the
// atom. Of the 20 bytes announced, 6 follow the length in the first packet, which leaves 14; the
// next packet shows 8 and leaves 6, and the third shows those 6 and ends the atom.
TEST(PacketDump, AnAtomBeyondTheFirstEightBytesContinuesInTheNextList) {
    Dump<StreamOutput> dump(false);
    TransferCutter cutter(*dump.output);
    std::vector<std::uint8_t> payload(22, 0x11);
    packet::writeU16(payload.data(), 20);
    std::vector<std::uint8_t> next(8, 0x22);
    std::vector<std::uint8_t> rest(6, 0x44);
    // Three atoms in 7 bytes: one byte 33, then a zero length, then the length 0x0FA1 with nothing
    // behind it.
    std::vector<std::uint8_t> odd = {0x01, 0x00, 0x33, 0x00, 0x00, 0xA1, 0x0F};
    const auto bytes = joined(
        {dataPacket(0, payload), dataPacket(0, next), dataPacket(0, rest), dataPacket(0, odd)});
    cutter.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const std::string text = dump.text->str();
    EXPECT_NE(text.find("[FRAG-ATOM 11 11 11 11 11 11\n...]"), std::string::npos) << text;
    EXPECT_NE(text.find("[ATOM BAD FRAGMENT\nFRAG-FRAG-ATOM 22 22 22 22 22 22 22 22\n...]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[ATOM BAD FRAGMENT\nFRAG-ATOM 44 44 44 44 44 44\n...]"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[ATOM 33\nATOM ZERO LENGTH\nATOM BAD LENGTH fa1\n...]"), std::string::npos)
        << text;
}

TEST(PacketDump, RawDumpNamesTheStreamOfEachDataPacket) {
    Dump<NazoOutput> dump;
    TransferCutter cutter(*dump.output);
    // 0x24 has the low five bits 4, so its data falls to the same session as the TRANS packet's
    // 0x04. The RESET between them is for session 0 and leaves that session's stream known.
    const auto bytes = joined({transPacket(0x04, 4), dataPacket(0x04, {1, 2, 3}),
                               test::makePacket(packet::Reset, 0, {}), dataPacket(0x24, {0x10})});
    cutter.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // The [F] stands before the last byte of each packet, so a packet of one byte begins with it.
    // TRANS and RESET each leave an empty line.
    EXPECT_EQ(dump.text->str(), "\n[4] 01 02 [F] 03\n\n[4] [F] 10\n");
}

TEST(PacketDump, APacketCutBetweenTransfersWaitsForItsEnd) {
    Dump<NazoOutput> dump;
    TransferCutter cutter(*dump.output);
    const auto bytes = joined({transPacket(0x04, 4), dataPacket(0x04, {5, 6, 7, 8, 9})});
    // The first packet takes 32 bytes, so a cut at 10 falls inside it and a cut at 40 inside the
    // second.
    for (const std::uint32_t first : {10u, 40u}) {
        dump.text->str("");
        cutter.write(bytes.data(), first);
        const std::string before = dump.text->str();
        cutter.write(bytes.data() + first, static_cast<std::uint32_t>(bytes.size() - first));
        EXPECT_EQ(dump.text->str(), "\n[4] 05 06 07 08 [F] 09\n") << first;
        // After 10 bytes no packet is whole and nothing is printed; after 40 the TRANS is complete
        // and has left its line break.
        EXPECT_EQ(before, first == 10 ? "" : "\n") << first;
    }

    // A length field below the header is skipped, not dumped past its bytes.
    std::vector<std::uint8_t> broken(16, 0);
    packet::writeU16(broken.data() + 2, 3);
    broken[4] = packet::Data;
    dump.text->str("");
    cutter.write(broken.data(), 16);
    const auto after = dataPacket(0x04, {1});
    cutter.write(after.data(), static_cast<std::uint32_t>(after.size()));
    // No new TRANS was sent, so the stream is still known from before. The packet is also found at
    // its right start, which shows that the broken one was dropped whole.
    EXPECT_EQ(dump.text->str(), "[4] [F] 01\n");
}

// A file that cannot be opened gives an empty string, so the comparison in the test fails and
// prints it.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(FileTransport, StreamsAreCapturedInTheFileTheNameChooses) {
    test::AssertWorld world;
    const std::string folder = world.root.path().empty() ? os::temporaryPath() : world.root.path();
    {
        // The block ends the transport's life before the file is read back.
        auto transport = createFileTransport("FILE:dump.txt,S,D+", folder);
        EXPECT_EQ(transport->kind(), TransportKind::Direct);
        auto stream = transport->createOutStream(4);
        std::vector<std::uint8_t> atoms(20, 0x77);
        // The length 18 and its two own bytes make up the 20 bytes sent.
        packet::writeU16(atoms.data(), 18);
        ASSERT_EQ(stream->send(atoms.data(), static_cast<std::uint32_t>(atoms.size())), 0);
        ASSERT_EQ(stream->flush(), 0);

        auto in = transport->createInStream(5);
        std::uint8_t buffer[8];
        EXPECT_EQ(in->read(buffer, sizeof buffer), -22) << "nothing ever arrives";
        EXPECT_EQ(in->dataWaitable(), nullptr);
    }
    const std::string text = readFile(os::joinPath(folder, "dump.txt"));
    EXPECT_NE(text.find("  RESET b=0 f=0 l=0"), std::string::npos) << text;
    EXPECT_NE(text.find("  TRANS b=0 f=0 l=16 ss=4"), std::string::npos) << text;
    // All 18 bytes are there, without the "..." that marks a shortened list.
    EXPECT_NE(text.find("[ATOM 77 77 77 77 77 77 77 77 77 77 77 77 77 77 77 77 77 77\n]"),
              std::string::npos)
        << text;

    {
        auto transport = createFileTransport("FILE:dump.bin", folder);
        auto stream = transport->createOutStream(0);
        const std::uint8_t bytes[3] = {1, 2, 3};
        stream->send(bytes, 3);
        stream->flush();
    }
    // The two line breaks in front come from the RESET and TRANS packets sent ahead of the data.
    EXPECT_EQ(readFile(os::joinPath(folder, "dump.bin")), "\n\n[0] 01 02 [F] 03\n");
}

TEST(FileTransport, OnlyAFileNameInsideTheCaptureFolderIsAccepted) {
    test::AssertWorld world;
    const std::string folder = world.root.path().empty() ? os::temporaryPath() : world.root.path();
    // A parent folder, an absolute path, no name at all, a drive with a backslash, and ".."
    // followed by an option, which must be judged without the option.
    for (const std::string name : {"FILE:../escape.txt", "FILE:/tmp/escape.txt",
                                   "FILE:", "FILE:C:\\escape.txt", "FILE:..,S"}) {
        auto transport = createFileTransport(name, folder);
        ASSERT_TRUE(transport) << name;
        auto stream = transport->createOutStream(4);
        const std::uint8_t byte = 1;
        EXPECT_EQ(stream->send(&byte, 1), 0) << "the transport works, the dump is dropped";
        stream->flush();
    }
    // Reading fails if nothing was created beside the capture folder.
    EXPECT_FALSE(std::ifstream(os::joinPath(folder, "../escape.txt")).good());
}

} // namespace
} // namespace vx::nazo::vx3::transport
