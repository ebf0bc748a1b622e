/*
 * Exercises a waitable handle that tells when a datagram socket has something to receive, be it a
 * datagram or a pending error. The reading side resets the handle and then receives once without
 * blocking, and the tests check that the signal returns while more is queued and stays away once
 * nothing is. The handle is opened for a socket and closed together with it as an argument, before
 * the socket itself goes.
 */
#include "os/Error.h"
#include "os/Event.h"
#include "os/Socket.h"
#include "os/Testing.h"
#include "os/Wait.h"
#include "os/tests/DatagramPair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vx::os::net {
namespace {

using tests::DatagramPair;
using tests::Loopback;

// What a reader does: reset, then one receive that never blocks.
int receiveOne(Handle readiness, Socket socket) {
    // The reset has to come before the receive: done afterwards, it could wipe out the signal of a
    // datagram that arrived in between.
    EXPECT_TRUE(resetReadReadiness(readiness));
    std::uint8_t buffer[64];
    return receiveBytes(socket, buffer, sizeof buffer);
}

TEST(SocketReadiness, IsSignalledWhileADatagramWaitsAndWaitsBesideEvents) {
    ASSERT_EQ(startup(), 0u);
    DatagramPair pair;
    const Handle readiness = openReadReadiness(pair.reader);
    ASSERT_NE(readiness, nullptr);
    const Handle event = createEvent(true, false, "");
    ASSERT_NE(event, nullptr);
    // The position decides the wait result: WaitObject0 means the event, WaitObject0 + 1 the
    // readiness.
    const Handle both[] = {event, readiness};

    EXPECT_EQ(waitForSingleObject(readiness, 0), WaitTimeout) << "nothing waits yet";
    EXPECT_EQ(receiveOne(readiness, pair.reader), SocketFailed) << "the receive does not block";
    EXPECT_EQ(lastSocketError(), WsaEWouldBlock);

    const char one = '1';
    ASSERT_EQ(sendBytes(pair.writer, &one, 1), 1);
    // A second datagram, so that one receive leaves something in the queue.
    ASSERT_EQ(sendBytes(pair.writer, &one, 1), 1);
    EXPECT_EQ(waitForMultipleObjects(2, both, 5000), WaitObject0 + 1);
    ASSERT_TRUE(setEvent(event));
    EXPECT_EQ(waitForMultipleObjects(2, both, 5000), WaitObject0) << "the lowest index wins";
    ASSERT_TRUE(resetEvent(event));

    EXPECT_EQ(receiveOne(readiness, pair.reader), 1);
    // The reset ran while both datagrams were queued and the receive took just one, so the handle
    // must be signalled again without a new arrival.
    EXPECT_EQ(waitForMultipleObjects(2, both, 5000), WaitObject0 + 1)
        << "the second datagram still waits";
    EXPECT_EQ(receiveOne(readiness, pair.reader), 1);
    EXPECT_EQ(waitForMultipleObjects(2, both, 0), WaitTimeout) << "everything was taken";

    EXPECT_TRUE(closeReadReadiness(pair.reader, readiness));
    EXPECT_TRUE(closeHandle(event));
}

TEST(SocketReadiness, ARefusedDatagramSignalsItsSendersReadiness) {
    ASSERT_EQ(startup(), 0u);
    if (const std::string reason = testing::datagramRefusalUnreportedReason(); !reason.empty())
        GTEST_SKIP() << reason;
    // A port that was bound and is closed again: nothing listens there.
    Socket gone = openDatagramSocket();
    SocketAddressIn closed = makeAddress(Loopback, 0);
    ASSERT_TRUE(bindSocket(gone, closed));
    // Port 0 let the system choose; the chosen port is read back while the socket is still open,
    // so that the sender has a real target.
    ASSERT_TRUE(localAddress(gone, closed));
    closeSocket(gone);

    Socket sender = openDatagramSocket();
    ASSERT_TRUE(connectSocket(sender, closed));
    const Handle readiness = openReadReadiness(sender);
    ASSERT_NE(readiness, nullptr);
    const char one = '1';
    ASSERT_EQ(sendBytes(sender, &one, 1), 1);
    // No datagram is on its way to the sender, so what wakes this wait is the refusal, which the
    // receive then returns as its error.
    EXPECT_EQ(waitForSingleObject(readiness, 5000), WaitObject0);
    EXPECT_EQ(receiveOne(readiness, sender), SocketFailed);
    EXPECT_EQ(lastSocketError(), WsaEConnReset);

    EXPECT_TRUE(closeReadReadiness(sender, readiness));
    closeSocket(sender);
}

TEST(SocketReadiness, ASocketThatIsNoneHasNoReadiness) {
    ASSERT_EQ(startup(), 0u);
    EXPECT_EQ(openReadReadiness(InvalidSocket), nullptr);
    EXPECT_NE(lastSocketError(), 0u);
}

} // namespace
} // namespace vx::os::net
