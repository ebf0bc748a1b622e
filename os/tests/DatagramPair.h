/*
 * Binds each socket to port 0, reads back the port the system chose and only then connects the
 * two, as each needs the other's real address. A failed step is recorded without stopping the
 * test.
 */
#pragma once
// Two datagram sockets on free loopback ports, each connected to the other, closed with the
// test.

#include "os/Socket.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vx::os::tests {

constexpr std::uint32_t Loopback = 0x7F000001;

struct DatagramPair {
    net::Socket reader = net::InvalidSocket;
    net::Socket writer = net::InvalidSocket;

    DatagramPair() {
        reader = net::openDatagramSocket();
        writer = net::openDatagramSocket();
        net::SocketAddressIn readerAddress = net::makeAddress(Loopback, 0);
        net::SocketAddressIn writerAddress = net::makeAddress(Loopback, 0);
        EXPECT_TRUE(net::bindSocket(reader, readerAddress) &&
                    net::localAddress(reader, readerAddress));
        EXPECT_TRUE(net::bindSocket(writer, writerAddress) &&
                    net::localAddress(writer, writerAddress));
        EXPECT_TRUE(net::connectSocket(writer, readerAddress));
        EXPECT_TRUE(net::connectSocket(reader, writerAddress));
    }
    ~DatagramPair() {
        net::closeSocket(reader);
        net::closeSocket(writer);
    }
    // A copy would close both sockets a second time.
    DatagramPair(const DatagramPair&) = delete;
    DatagramPair& operator=(const DatagramPair&) = delete;
};

} // namespace vx::os::tests
