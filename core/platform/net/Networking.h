#pragma once
// The process-wide start of the socket library with its network settings, and small address
// utilities. Addresses given as numbers are IPv4 addresses in host order.

#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys {

struct NetworkInterface {
    std::string addressText;
    std::string netmaskText;
    std::string broadcastText;
    bool up : 1;
    bool broadcast : 1;
    bool multicast : 1;
    bool loopback : 1;
    bool pointToPoint : 1;
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    // The address OR NOT the netmask.
    std::uint32_t broadcastAddress = 0;

    NetworkInterface()
        : up(false), broadcast(false), multicast(false), loopback(false), pointToPoint(false) {}
};

// Starts the socket library once per process (tried again while it fails), reads the datagram
// size and adds the static neighbour entries of the configured network devices. The settings
// come from the machine's values only: the user cannot change where the core sends. Throws
// InternalError "Failed to initialise Windows Sockets interface" when the library does not start.
void startNetworking();

// The datagram size (bytes, IPv4 and UDP headers included): 1500, or the machine's "MTU" of
// "Nazolib\Network" when it lies in 100 to 9000.
std::uint32_t datagramSize();

// The lock of the start-up and of the construction of datagram streams.
CriticalSection& networkLock();

// A copy of the process-wide list of the machine's interfaces, which each call refills under
// the network lock; a failed query keeps the previous contents. Any thread.
std::vector<NetworkInterface> enumerateNetworkInterfaces();

std::string getComputerName();
std::string addressToHostName(std::uint32_t address);
std::string addressToText(std::uint32_t address);

// Reads the datagram size and adds the static neighbour entries again; the start-up does it
// once. Settings errors are logged and leave the current values.
void loadNetworkSettings();

} // namespace vx::sys
