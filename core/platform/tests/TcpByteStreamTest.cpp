/*
 * Runs TCP streams against real sockets on the loopback interface, with the test playing the peer
 * through plain os::net calls. A stream reports through its connection state, its waitable and its
 * events, which change at their own time, so the tests poll against a deadline instead of
 * expecting a change at once. ConnectedPair supplies an established connection where connecting is
 * not itself the subject. The last test puts the atom stream on top and checks its framing byte by
 * byte.
 */
#include "core/platform/net/TcpByteStream.h"
#include "core/platform/net/TcpByteStreamAtomStream.h"
#include "core/platform/tests/LoopbackFixtures.h"
#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::sys {
namespace {

using Clock = std::chrono::steady_clock;

// Waits on the stream's waitable until its state is no longer Connecting; at most two seconds.
TcpConnectionState settledState(TcpByteStream& stream) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    TcpConnectionState state = stream.getConnectionState();
    while (state == Connecting && Clock::now() < deadline) {
        // The wait is bounded, so the state and the deadline are looked at again even if nothing
        // signals the waitable. A caller must still check the result, which is Connecting when
        // time ran out.
        stream.getWaitable().wait(50000);
        state = stream.getConnectionState();
    }
    return state;
}

// Remembers the kind of each event a stream sends. Events may arrive on another thread than the
// test's, so lock_ guards kinds_ on both sides. Nothing is ever taken out, so saw() also finds an
// event that came before it was called.
class EventRecorder : public EventTemplate<TcpByteStreamEvent>::Handler {
public:
    void handle(const EventTemplate<TcpByteStreamEvent>::Source*,
                const TcpByteStreamEvent& event) override {
        std::lock_guard guard(lock_);
        kinds_.push_back(event.kind);
    }
    // Waits up to two seconds for an event of the kind.
    bool saw(std::uint32_t kind) {
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        for (;;) {
            {
                // The inner block frees the lock before the sleep; otherwise handle() would be
                // held up while saw() pauses.
                std::lock_guard guard(lock_);
                if (std::find(kinds_.begin(), kinds_.end(), kind) != kinds_.end())
                    return true;
            }
            // Tested after the search, so the list is looked through at least once, and once more
            // when the time is up.
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    std::mutex lock_;
    std::vector<std::uint32_t> kinds_;
};

// A stream and the accepted socket at its other end. The pair owns peer and closes it; a test that
// closes it earlier must put InvalidSocket in its place.
struct ConnectedPair {
    test::LoopbackListener listener;
    std::unique_ptr<TcpByteStream> stream;
    os::net::Socket peer = os::net::InvalidSocket;

    explicit ConnectedPair(bool connectedAtOnce) {
        stream = TcpByteStream::create("127.0.0.1", listener.port(), connectedAtOnce);
        // Accepting after create() works even when create() waits for the connection, because the
        // system completes the handshake for a listening socket before accept is called.
        peer = listener.accept();
        EXPECT_NE(peer, os::net::InvalidSocket);
        EXPECT_EQ(settledState(*stream), Connected);
    }
    ~ConnectedPair() { os::net::closeSocket(peer); }
};

TEST(TcpByteStream, ConnectsAndCarriesBytesBothWays) {
    test::LoopbackListener listener;
    const auto stream = TcpByteStream::create("127.0.0.1", listener.port(), false);
    EventRecorder recorder;
    {
        // The block ends this subscription before the recorder and the stream that it joins are
        // destroyed.
        EventTemplate<TcpByteStreamEvent>::Listen listen(&recorder, stream.get());
        const os::net::Socket peer = listener.accept();
        ASSERT_NE(peer, os::net::InvalidSocket);
        EXPECT_EQ(settledState(*stream), Connected);

        EXPECT_EQ(stream->write("hello", 5), 5);
        char received[8] = {};
        // Bounds the wait, so that bytes which never arrive fail the test instead of blocking the
        // receive.
        ASSERT_EQ(os::net::waitSocket(peer, false, 2000), 1);
        EXPECT_EQ(os::net::receiveBytes(peer, received, sizeof received), 5);
        EXPECT_EQ(std::string(received, 5), "hello");

        ASSERT_EQ(os::net::sendBytes(peer, "back", 4), 4);
        // Subscribers hear of the data once the stream has handled the event.
        EXPECT_TRUE(recorder.saw(TcpByteStreamEvent::Read));
        stream->setTimeout(2000);
        char buffer[8] = {};
        EXPECT_EQ(stream->read(buffer, sizeof buffer), 4);
        EXPECT_EQ(std::string(buffer, 4), "back");
        os::net::closeSocket(peer);

        // The close event or the end of the data tells the stream.
        stream->setTimeout(50);
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        // A read gives 0 both when its time runs out and when the peer has closed, so only the
        // state shows the end.
        while (stream->getConnectionState() != Closed && Clock::now() < deadline)
            EXPECT_EQ(stream->read(buffer, sizeof buffer), 0);
        EXPECT_EQ(stream->getConnectionState(), Closed);
    }
}

TEST(TcpByteStream, AStreamWantedConnectedIsConnectedWhenMade) {
    test::LoopbackListener listener;
    const auto stream = TcpByteStream::create("127.0.0.1", listener.port(), true);
    // Read directly, without settledState(): with true, create() may not return while still
    // connecting. Nobody has accepted yet, which the handshake does not need.
    EXPECT_EQ(stream->getConnectionState(), Connected);
}

TEST(TcpByteStream, ARefusedConnectionIsFailedNeverConnected) {
    const std::uint16_t port = test::closedLoopbackPort();
    const auto stream = TcpByteStream::create("127.0.0.1", port, false);
    EXPECT_EQ(settledState(*stream), Failed);
    // Failed stays, and a read does not touch the socket.
    EXPECT_EQ(stream->getConnectionState(), Failed);
    char buffer[4];
    EXPECT_EQ(stream->read(buffer, sizeof buffer), 0);

    try {
        // With false the refusal shows in the state of the stream; with true no stream is returned
        // and the same refusal arrives as an exception that carries the system's error.
        TcpByteStream::create("127.0.0.1", port, true);
        FAIL() << "a refused connection was made";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.getCode(), 8);
        EXPECT_EQ(error.getSystemError(), os::net::WsaEConnRefused);
    }
}

TEST(TcpByteStream, ReadWaitsNoLongerThanItsTimeOut) {
    ConnectedPair pair(false);
    char buffer[4];
    pair.stream->setTimeout(0);
    auto start = Clock::now();
    EXPECT_EQ(pair.stream->read(buffer, sizeof buffer), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));

    pair.stream->setTimeout(200);
    start = Clock::now();
    EXPECT_EQ(pair.stream->read(buffer, sizeof buffer), 0);
    const auto waited = Clock::now() - start;
    // The lower limit lies 20 ms under the timeout, so a timer that fires slightly early passes,
    // and the wide upper one leaves room for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(180));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

TEST(TcpByteStream, APeerResetClosesTheStream) {
    ConnectedPair pair(true);
    // Lingering switched on with a time of 0 makes the close send a reset rather than the orderly
    // end of data.
    ASSERT_TRUE(os::net::setLinger(pair.peer, true, 0));
    os::net::closeSocket(pair.peer);
    // Keeps the destructor of the pair from closing the same socket again.
    pair.peer = os::net::InvalidSocket;
    pair.stream->setTimeout(100);
    char buffer[4];
    // The read meets the reset, unless the close event has already told the stream.
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (pair.stream->getConnectionState() == Connected && Clock::now() < deadline) {
        try {
            // A read before the reset arrives just times out with 0. The exception is accepted but
            // not required, as the close event may come first; both ways must lead to Closed.
            EXPECT_EQ(pair.stream->read(buffer, sizeof buffer), 0);
        } catch (const InternalError& error) {
            EXPECT_EQ(error.getText(), L"::recv failed");
        }
    }
    EXPECT_EQ(pair.stream->getConnectionState(), Closed);
}

TEST(TcpByteStreamAtomStream, CarriesAtomsFramedByTheirLength) {
    test::LoopbackListener listener;
    const auto atoms = TcpByteStreamAtomStream::create("127.0.0.1", listener.port(), true);
    const os::net::Socket peer = listener.accept();
    ASSERT_NE(peer, os::net::InvalidSocket);
    ASSERT_TRUE(atoms->setNoDelay(true) == 0 && atoms->setKeepAlive(true) == 0 &&
                atoms->setLinger(0) == 0);

    // 300 does not fit in one byte, so both bytes of the length prefix are tested: 300 is 0x012C,
    // sent low byte first as 2C 01. The wire then carries 2 + 300 = 302 bytes, while write()
    // counts the payload only.
    std::string payload(300, 'p');
    EXPECT_EQ(atoms->write(payload.data(), 300), 300);
    std::vector<std::uint8_t> wire(400);
    std::size_t got = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // TCP keeps no message borders, so the 302 bytes may come in pieces and are gathered. The
    // buffer of 400 leaves room for surplus bytes to show up in got.
    while (got < 302 && Clock::now() < deadline && os::net::waitSocket(peer, false, 500) == 1) {
        const int count = os::net::receiveBytes(peer, wire.data() + got, wire.size() - got);
        if (count <= 0)
            break;
        got += static_cast<std::size_t>(count);
    }
    ASSERT_EQ(got, 302u);
    EXPECT_EQ(wire[0], 0x2C);
    EXPECT_EQ(wire[1], 0x01);

    // The prefix 2, 0 announces two bytes and does not count itself.
    const std::uint8_t answer[] = {2, 0, 'o', 'k'};
    ASSERT_EQ(os::net::sendBytes(peer, answer, sizeof answer), 4);
    atoms->setTimeout(2000);
    char buffer[8] = {};
    int length = AtomStream::NoAtomYet;
    // NoAtomYet is no failure but a request to read again; the limit of 20 turns keeps a missing
    // atom from looping for ever.
    for (int i = 0; i < 20 && length == AtomStream::NoAtomYet; ++i)
        length = atoms->read(buffer, sizeof buffer);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(buffer, 2), "ok");
    os::net::closeSocket(peer);
}

} // namespace
} // namespace vx::sys
