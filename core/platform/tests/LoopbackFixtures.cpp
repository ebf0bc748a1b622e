/*
 * Implements the loopback sockets and the temporary registry settings used by the network tests.
 * The listener is bound and listening once its constructor returns, so a client can connect before
 * accept() is called. MachineSettings notes the top group of a name before writing the value, and
 * its destructor deletes the noted groups from both hives.
 */
#include "core/platform/tests/LoopbackFixtures.h"

#include "os/Registry.h"

#include <gtest/gtest.h>

namespace vx::sys::test {

namespace reg = os::registry;

LoopbackListener::LoopbackListener() {
    EXPECT_EQ(os::net::startup(), 0u);
    socket_ = os::net::openStreamSocket();
    EXPECT_NE(socket_, os::net::InvalidSocket);
    EXPECT_TRUE(os::net::bindSocket(socket_, os::net::makeAddress(Loopback, 0)));
    EXPECT_TRUE(os::net::listenSocket(socket_, 4));
    // Binding to port 0 lets the system choose, so the number is known only after the bind and has
    // to be read back, in network byte order.
    os::net::SocketAddressIn local;
    EXPECT_TRUE(os::net::localAddress(socket_, local));
    port_ = os::net::networkToHost16(local.port);
}

LoopbackListener::~LoopbackListener() {
    os::net::closeSocket(socket_);
}

os::net::Socket LoopbackListener::accept() {
    // A time-out (0) and a failed wait (negative) look the same to the caller. A socket that is
    // returned is the caller's to close; the destructor closes just the listening one.
    if (os::net::waitSocket(socket_, false, 2000) <= 0)
        return os::net::InvalidSocket;
    return os::net::acceptConnection(socket_);
}

std::uint16_t closedLoopbackPort() {
    EXPECT_EQ(os::net::startup(), 0u);
    // The socket is bound to obtain a free number but never listens.
    const os::net::Socket probe = os::net::openStreamSocket();
    os::net::bindSocket(probe, os::net::makeAddress(Loopback, 0));
    os::net::SocketAddressIn local;
    os::net::localAddress(probe, local);
    os::net::closeSocket(probe);
    return os::net::networkToHost16(local.port);
}

MachineSettings::~MachineSettings() {
    for (int i = 0; i < count_; ++i)
        removeGroup(groups_[i]);
}

// Deletes the whole tree in both hives, including values that were not written through this
// object.
void MachineSettings::removeGroup(const std::string& group) {
    reg::deleteTree(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\" + group);
    reg::deleteTree(reg::hiveKey(reg::Hive::CurrentUser), "Software\\Vextrel\\" + group);
}

namespace {
void writeValue(reg::Hive hive, const std::string& group, const std::string& name,
                const std::string& text) {
    // The assertions need a function returning void, and a failed one leaves just this function;
    // the calling test goes on.
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::hiveKey(hive), "Software\\Vextrel\\" + group, reg::KeyAllAccess,
                             false, key),
              0u);
    ASSERT_EQ(
        reg::setValue(key, name, reg::RegSz, text.c_str(), static_cast<std::uint32_t>(text.size())),
        0u);
    reg::closeKey(key);
}
} // namespace

void MachineSettings::remember(const std::string& group) {
    // "Nazos\\a-indexed" is noted as "Nazos", and a name without a backslash as a whole. Devices
    // below one group therefore share a single entry.
    const std::string top = group.substr(0, group.find('\\'));
    for (int i = 0; i < count_; ++i) {
        if (groups_[i] == top)
            return;
    }
    if (count_ < 8)
        groups_[count_++] = top;
}

void MachineSettings::set(const std::string& group, const std::string& name,
                          const std::string& text) {
    // Noted before the write, so that a key created by a write that then fails is removed too.
    remember(group);
    writeValue(reg::Hive::LocalMachine, group, name, text);
}

void MachineSettings::setForUser(const std::string& group, const std::string& name,
                                 const std::string& text) {
    remember(group);
    writeValue(reg::Hive::CurrentUser, group, name, text);
}

} // namespace vx::sys::test
