// Probes of how the system behaves where wine and Windows part.

#include "os/Error.h"
#include "os/MessagePipe.h"
#include "os/Socket.h"
#include "os/Testing.h"

#include <windows.h>

#include <string>

namespace vx::os::testing {

// An empty reason means there is nothing to report.
std::string pipeAccessListUnmodelledReason() {
    return {};
}

std::string firstPipeInstanceUnenforcedReason() {
    // The process id keeps probes running at once in several processes from meeting on one pipe
    // name.
    const std::string name =
        "\\\\.\\pipe\\vxFirstInstanceProbe" + std::to_string(::GetCurrentProcessId());
    const Handle first = pipe::createServer(name, 64);
    const Handle second = pipe::createServer(name, 64);
    // Both halves are needed: a second creation that fails proves nothing when the first failed as
    // well.
    const bool enforced = first != nullptr && second == nullptr;
    if (second != nullptr)
        closeHandle(second);
    if (first != nullptr)
        closeHandle(first);
    return enforced ? std::string()
                    : "the system makes a second instance of a pipe whose first demanded to be "
                      "the only one";
}

// Gets a loopback port nobody listens on by binding a socket to port 0, noting the port the system
// chose and closing it again. A datagram sent there should come back as a connection reset on the
// next receive.
std::string datagramRefusalUnreportedReason() {
    net::startup();
    const net::Socket vacated = net::openDatagramSocket();
    net::bindSocket(vacated, net::makeAddress(0x7F000001, 0));
    net::SocketAddressIn address;
    net::localAddress(vacated, address);
    net::closeSocket(vacated);
    const net::Socket probe = net::openDatagramSocket();
    net::connectSocket(probe, address);
    // Keeps the receive below from blocking when no answer arrives.
    net::setNonBlocking(probe, true);
    net::sendBytes(probe, "?", 1);
    char buffer[4];
    net::waitSocket(probe, false, 300);
    const bool reported = net::receiveBytes(probe, buffer, sizeof buffer) < 0 &&
                          lastSocketError() == net::WsaEConnReset;
    net::closeSocket(probe);
    return reported ? std::string()
                    : "the system does not report an ICMP port-unreachable answer to a "
                      "connected datagram socket";
}

} // namespace vx::os::testing
