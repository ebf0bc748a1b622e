#include "os/Error.h"
#include "os/Event.h"
#include "os/Socket.h"
#include "os/Wait.h"
#include "os/tests/DatagramPair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace vx::os::net {
namespace {

using tests::DatagramPair;
using tests::Loopback;

// The read event is reported once and comes back with the next receive: a reader that waits for
// it, takes it and receives until nothing is left must see every datagram of a writer sending
// meanwhile, whichever of the two runs first.
TEST(SocketEvents, AReaderWaitingOnTheReadEventMissesNoDatagramOfABusyWriter) {
    ASSERT_EQ(startup(), 0u);
    DatagramPair pair;
    const Handle event = createEvent(true, false, "");
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(eventSelect(pair.reader, event, FdRead));

    constexpr int Datagrams = 2000;
    // The writer stays a few datagrams ahead, so that none is dropped for a full receive buffer.
    constexpr int Ahead = 8;
    std::atomic<int> received{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int sent = 0; sent < Datagrams && !stop;) {
            if (sent - received.load() >= Ahead) {
                std::this_thread::yield();
                continue;
            }
            const std::uint8_t byte = static_cast<std::uint8_t>(sent);
            if (sendBytes(pair.writer, &byte, 1) == 1)
                ++sent;
        }
    });
    while (received.load() < Datagrams) {
        if (waitForSingleObject(event, 5000) != WaitObject0)
            break;
        NetworkEvents events;
        if (!enumNetworkEvents(pair.reader, event, events)) {
            ADD_FAILURE() << "error " << lastSocketError();
            break;
        }
        std::uint8_t buffer[8];
        while (receiveBytes(pair.reader, buffer, sizeof buffer) == 1)
            ++received;
        EXPECT_EQ(lastSocketError(), WsaEWouldBlock);
    }
    stop = true;
    writer.join();
    EXPECT_EQ(received.load(), Datagrams) << "a read event was lost";
    EXPECT_TRUE(eventSelect(pair.reader, event, 0));
    EXPECT_TRUE(closeHandle(event));
}

// Ending a binding waits until the descriptor is no longer polled: a socket still polled is not
// released by its close, and would keep its port until the poll ends.
TEST(SocketEvents, ABoundSocketLeavesItsPortToTheNextSocketOnceClosed) {
    ASSERT_EQ(startup(), 0u);
    struct Case {
        const char* name;
        bool unbindFirst;
    };
    const Case cases[] = {{"closed while bound", false}, {"unbound, then closed", true}};
    const Handle event = createEvent(true, false, "");
    ASSERT_NE(event, nullptr);
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        SocketAddressIn address = makeAddress(Loopback, 0);
        for (int round = 0; round < 2000; ++round) {
            const Socket socket = openDatagramSocket();
            ASSERT_NE(socket, InvalidSocket);
            ASSERT_TRUE(bindSocket(socket, address))
                << "round " << round << ", error " << lastSocketError();
            if (round == 0) {
                ASSERT_TRUE(localAddress(socket, address));
            }
            ASSERT_TRUE(eventSelect(socket, event, FdRead | FdClose));
            if (one.unbindFirst) {
                ASSERT_TRUE(eventSelect(socket, event, 0));
            }
            ASSERT_TRUE(closeSocket(socket));
        }
    }
    EXPECT_TRUE(closeHandle(event));
}

} // namespace
} // namespace vx::os::net
