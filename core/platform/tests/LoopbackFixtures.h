#pragma once
// Small worlds for the network tests, all on 127.0.0.1: a TCP listener on a port the system
// chooses, and settings seeded into the machine's registry values.

#include "os/Socket.h"

#include <cstdint>
#include <string>

namespace vx::sys::test {

constexpr std::uint32_t Loopback = 0x7F000001;

// A listening TCP socket on 127.0.0.1 and a free port; accept() takes the next client.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }
    // Waits up to two seconds; InvalidSocket when nobody came.
    os::net::Socket accept();

private:
    os::net::Socket socket_ = os::net::InvalidSocket;
    std::uint16_t port_ = 0;
};

// A port of 127.0.0.1 that nothing listens on (it was free a moment ago).
std::uint16_t closedLoopbackPort();

// Writes a machine value (text) below Software\Vextrel; removes the keys written when released.
class MachineSettings {
public:
    MachineSettings() = default;
    ~MachineSettings();
    MachineSettings(const MachineSettings&) = delete;
    MachineSettings& operator=(const MachineSettings&) = delete;

    void set(const std::string& group, const std::string& name, const std::string& text);
    void setForUser(const std::string& group, const std::string& name, const std::string& text);
    void removeGroup(const std::string& group);

private:
    void remember(const std::string& group);

    std::string groups_[8];
    int count_ = 0;
};

} // namespace vx::sys::test
