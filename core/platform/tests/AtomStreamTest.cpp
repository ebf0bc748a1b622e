/*
 * Checks how ByteStreamAtomStream cuts a byte stream into atoms, each a two-byte little-endian
 * length followed by its payload. The tests script a fake stream underneath it: queued pieces
 * decide what a read finds, and a list of write limits decides how much a write gets rid of. A
 * test then calls read or write on the atom stream and compares the result with the pieces left
 * over or the bytes collected. The fixture keeps a pointer to the fake stream, so a test can
 * change the script between calls.
 */
#include "core/platform/net/ByteStreamAtomStream.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/AutoFlag.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace vx::sys {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A byte stream that hands out scripted pieces, one per read, and takes at most writeRoom bytes
// per write (0 blocks).
class ScriptedStream : public ByteStream {
public:
    // A piece longer than the reader's buffer stays at the front with its unread rest.
    std::deque<Bytes> pieces;
    Bytes written;
    // An empty list sets no limit, so a write then takes all it is given.
    std::vector<int> writeRoom; // per call; the last entry repeats
    int reads = 0;

    void flush() override {}
    IWaitable& getWaitable() override { return flag_; }
    int read(void* buffer, std::uint32_t size) override {
        ++reads;
        // With the script used up, 0 stands for nothing having arrived yet; the tests expect
        // NoAtomYet from it, not an error.
        if (pieces.empty())
            return 0;
        Bytes& piece = pieces.front();
        // Takes no more than the front piece holds, so one read never joins two pieces. A two-byte
        // read of {3, 0, 'a'} takes 3 and 0 and leaves 'a'.
        const std::uint32_t count =
            std::min<std::uint32_t>(size, static_cast<std::uint32_t>(piece.size()));
        std::copy(piece.begin(), piece.begin() + count, static_cast<std::uint8_t*>(buffer));
        piece.erase(piece.begin(), piece.begin() + count);
        // A used-up piece has to go, or later reads would keep finding zero bytes in front of the
        // pieces behind it.
        if (piece.empty())
            pieces.pop_front();
        return static_cast<int>(count);
    }
    int write(const void* data, std::uint32_t size) override {
        int room = static_cast<int>(size);
        if (!writeRoom.empty()) {
            room = std::min(room, writeRoom.front());
            // The last entry is kept, so a list ending in 0 blocks for good and one ending in 100
            // keeps giving room.
            if (writeRoom.size() > 1)
                writeRoom.erase(writeRoom.begin());
        }
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        written.insert(written.end(), bytes, bytes + room);
        return room;
    }

private:
    // Nothing in this class raises the flag, so a wait on it ends by its time limit.
    AutoFlag flag_{false};
};

struct AtomFixture {
    // Does not own the stream, which belongs to atoms. It must stay declared before atoms: members
    // are initialised in that order, and the pointer has to be taken before the stream is moved
    // away.
    ScriptedStream* inner;
    ByteStreamAtomStream atoms;

    AtomFixture() : AtomFixture(std::make_unique<ScriptedStream>()) {}
    explicit AtomFixture(std::unique_ptr<ScriptedStream> stream)
        : inner(stream.get()), atoms(std::move(stream)) {}
};

TEST(ByteStreamAtomStream, AnAtomArrivingInPiecesIsReturnedByTheReadThatCompletesIt) {
    const struct {
        const char* name;
        std::vector<Bytes> pieces;
    } cases[] = {
        {"whole", {{3, 0, 'a', 'b', 'c'}}},
        {"header split", {{3}, {0}, {'a', 'b', 'c'}}},
        {"payload split", {{3, 0, 'a'}, {'b'}, {'c'}}},
        {"byte by byte", {{3}, {0}, {'a'}, {'b'}, {'c'}}},
    };
    // The same atom goes in with different cuts, so a partial header or payload must survive from
    // one read to the next.
    for (const auto& c : cases) {
        AtomFixture f;
        for (const Bytes& piece : c.pieces)
            f.inner->pieces.push_back(piece);
        char buffer[8] = {};
        int result = AtomStream::NoAtomYet;
        int calls = 0;
        // The longest case has five pieces; the limit of ten calls turns an atom that never
        // completes into a failed check instead of an endless loop.
        while (result == AtomStream::NoAtomYet && calls < 10) {
            result = f.atoms.read(buffer, sizeof buffer);
            ++calls;
        }
        EXPECT_EQ(result, 3) << c.name;
        EXPECT_EQ(std::string(buffer, 3), "abc") << c.name;
        EXPECT_TRUE(f.inner->pieces.empty()) << c.name;
        EXPECT_EQ(f.atoms.read(buffer, sizeof buffer), AtomStream::NoAtomYet) << c.name;
    }
}

TEST(ByteStreamAtomStream, AnEmptyAtomIsToldApartFromNoAtom) {
    AtomFixture f;
    char buffer[4];
    EXPECT_EQ(f.atoms.read(buffer, sizeof buffer), AtomStream::NoAtomYet);
    // Two atoms in one piece: length 0 with no payload, then length 1 with 'x'. The first must
    // give 0, which differs from NoAtomYet, and must not swallow the second.
    f.inner->pieces.push_back({0, 0, 1, 0, 'x'});
    EXPECT_EQ(f.atoms.read(buffer, sizeof buffer), 0);
    EXPECT_EQ(f.atoms.read(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(ByteStreamAtomStream, ALongAtomGivesItsLengthAndTheBytesThatFit) {
    AtomFixture f;
    // The first atom has five bytes for a buffer of three. The result is still 5, and the unread
    // '4' and '5' are dropped, so that the next read starts at the header 1, 0 and not in the
    // middle of the payload.
    f.inner->pieces.push_back({5, 0, '1', '2', '3', '4', '5', 1, 0, 'z'});
    char buffer[3] = {};
    EXPECT_EQ(f.atoms.read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 3), "123");
    EXPECT_EQ(f.atoms.read(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'z');
}

TEST(ByteStreamAtomStream, AWrittenAtomIsItsLittleEndianLengthAndPayload) {
    AtomFixture f;
    // 300 is 0x012C, so both header bytes are non-zero and a swapped order would show: 0x2C comes
    // first, then 0x01.
    Bytes payload(300);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(f.atoms.write(payload.data(), 300), 300);
    ASSERT_EQ(f.inner->written.size(), 302u);
    EXPECT_EQ(f.inner->written[0], 0x2C);
    EXPECT_EQ(f.inner->written[1], 0x01);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), f.inner->written.begin() + 2));
}

TEST(ByteStreamAtomStream, AnAtomOverTheHeadersLimitIsRefused) {
    AtomFixture f;
    // One more than a 16-bit length can hold. The refusal must come before any byte goes out;
    // 65535 still passes and gives 65535 + 2 = 65537 bytes.
    Bytes payload(65536);
    EXPECT_THROW(f.atoms.write(payload.data(), 65536), InternalError);
    EXPECT_TRUE(f.inner->written.empty());
    EXPECT_EQ(f.atoms.write(payload.data(), 65535), 65535);
    EXPECT_EQ(f.inner->written.size(), 65537u);
}

TEST(ByteStreamAtomStream, APartlyWrittenAtomIsFinished) {
    AtomFixture f;
    // Ten bytes are due, two of header and eight of payload. The entries before the last let
    // through at most 3 + 1 + 2 = 6 of them, with blocked writes between, and the entry 100 takes
    // the rest.
    f.inner->writeRoom = {3, 0, 0, 1, 0, 2, 100};
    EXPECT_EQ(f.atoms.write("abcdefgh", 8), 8);
    EXPECT_EQ(f.inner->written, (Bytes{8, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));

    // Nothing written at all: the caller may try the same atom again.
    f.inner->writeRoom = {0};
    EXPECT_EQ(f.atoms.write("x", 1), 0);
}

TEST(ByteStreamAtomStream, AnAtomThatCannotBeFinishedBreaksTheStream) {
    AtomFixture f;
    f.atoms.setCompletionLimit(std::chrono::milliseconds(50));
    // Four bytes get out, the header and "ab", and then nothing more until the 50 ms limit ends
    // the attempt.
    f.inner->writeRoom = {4, 0};
    EXPECT_THROW(f.atoms.write("abcdefgh", 8), InternalError);
    f.inner->writeRoom = {100};
    // There is room again, but the write must still fail: a reader would take the new atom's bytes
    // as the missing six of the first. The count of four below shows that nothing was added.
    EXPECT_THROW(f.atoms.write("abc", 3), InternalError);
    EXPECT_EQ(f.inner->written.size(), 4u);
}

} // namespace
} // namespace vx::sys
