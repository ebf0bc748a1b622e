/*
 * Serves a simulated tablet over four loopback TCP listeners, whose index is also the role of the
 * connections they accept. One thread accepts connections, cuts the received bytes into
 * length-prefixed atoms and passes each to onAtom, which records it and replies by role. That
 * thread alone uses the connection list while it runs. Tests reach the record under the mutex,
 * wait on the condition variable for changes, and signal the thread through atomic flags.
 */
#include "core/legacy/tests/network/TestTablet.h"

#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/network/TabletAddress.h"
#include "core/legacy/tests/decoder/AdapterModel.h"

#include <algorithm>

namespace vx::nazo::test {

namespace {

constexpr std::uint32_t tabletLoopback = 0x7F000001;

// The prefix is the atom's length in two bytes, low byte first, not counting itself: 300 bytes
// give 0x2C, 0x01. An atom must therefore stay within 65,535 bytes.
std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& atom) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(atom.size()),
                                    static_cast<std::uint8_t>(atom.size() >> 8)};
    bytes.insert(bytes.end(), atom.begin(), atom.end());
    return bytes;
}

// A stream socket may take only part of the bytes, so the rest is offered again. A failed send
// drops the remainder silently.
void sendAll(os::net::Socket socket, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int n = os::net::sendBytes(socket, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

bool allowedOrTestLoopback(const std::string& host) {
    return host == "127.0.0.1" || tabletHostAllowed(host);
}

TestTablet::TestTablet() : TestTablet(Options{}) {}

// Binding to port 0 lets the system choose, and the choice is read back for the port accessors and
// portsMessage. The thread starts last because it uses the listeners and ports without a lock.
TestTablet::TestTablet(const Options& options) : options_(options) {
    os::net::startup();
    descriptor_ = emulatedDescriptor(options_.version);
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i] = os::net::openStreamSocket();
        os::net::bindSocket(listeners_[i], os::net::makeAddress(tabletLoopback, 0));
        os::net::listenSocket(listeners_[i], 4);
        os::net::SocketAddressIn local;
        os::net::localAddress(listeners_[i], local);
        ports_[i] = os::net::networkToHost16(local.port);
    }
    thread_ = std::thread([this] { serve(); });
}

TestTablet::~TestTablet() {
    // The thread must have ended before its sockets are closed here, since it polls them without a
    // lock.
    stop_ = true;
    thread_.join();
    for (Connection& c : connections_)
        os::net::closeSocket(c.socket);
    for (os::net::Socket s : listeners_)
        os::net::closeSocket(s);
}

void TestTablet::announce(const std::string& name, std::uint16_t port) const {
    const os::net::Socket socket = os::net::openDatagramSocket();
    std::vector<std::uint8_t> datagram(name.begin(), name.end());
    datagram.push_back(0);
    os::net::sendBytesTo(socket, datagram.data(), datagram.size(),
                         os::net::makeAddress(tabletLoopback, port));
    os::net::closeSocket(socket);
}

void TestTablet::dropDeviceConnections() {
    // Only sets a flag: the serving thread owns the connections and closes them on its next round.
    drop_ = true;
}

TestTablet::Record TestTablet::record() const {
    std::lock_guard guard(lock_);
    return record_;
}

TestTablet::Screen TestTablet::screen() const {
    std::vector<std::vector<std::uint8_t>> atoms;
    {
        // Copying under the lock keeps the slow decoding from holding up the serving thread.
        std::lock_guard guard(lock_);
        atoms = record_.renderAtoms;
    }
    Screen screen;
    AdapterModel model;
    std::vector<std::uint8_t> batch;
    auto execute = [&] {
        if (batch.empty())
            return;
        // A row repeat copies across the stride that earlier batches set.
        model.setRowStride(model.registerValue(0x23, 3));
        try {
            model.execute(batch);
        } catch (const DecodeError&) {
            // A batch that fails to decode is counted, and the same model carries on with the next
            // one.
            ++screen.decodeErrors;
        }
        batch.clear();
    };
    for (const std::vector<std::uint8_t>& atom : atoms) {
        if (atom.empty())
            continue;
        // The first byte is a marker and not part of the draw data. Data atoms are joined until a
        // sync mark, so a command may span several atoms.
        if (atom[0] == 0xFF) {
            batch.insert(batch.end(), atom.begin() + 1, atom.end());
        } else if (atom[0] == 0xFE) {
            ++screen.syncMarks;
            execute();
        }
    }
    // Draws what followed the last mark; does nothing if no data is left.
    execute();
    screen.pixels = model.displayed16();
    return screen;
}

bool TestTablet::waitFor(const std::function<bool(const Record&)>& test,
                         std::chrono::seconds time) const {
    std::unique_lock guard(lock_);
    // The test runs with the lock held, so it must look only at the record it is given: calling
    // record() or screen() from it would lock the same mutex twice. The result is false if the
    // time runs out first.
    return changed_.wait_for(guard, time, [&] { return test(record_); });
}

// Seven bytes: the type 1, then the control, render and event ports, each low byte first. Port
// 51234 goes out as 0x22, 0xC8.
std::vector<std::uint8_t> TestTablet::portsMessage() const {
    std::vector<std::uint8_t> message{1};
    for (std::size_t i = 1; i < 4; ++i) {
        message.push_back(static_cast<std::uint8_t>(ports_[i]));
        message.push_back(static_cast<std::uint8_t>(ports_[i] >> 8));
    }
    return message;
}

void TestTablet::sendAtom(Connection& connection, const std::vector<std::uint8_t>& atom) {
    sendAll(connection.socket, framed(atom));
}

void TestTablet::onAtom(Connection& c, const std::vector<std::uint8_t>& atom) {
    {
        // Recorded before any reply goes out, so a test that has seen the reply also finds the
        // atom in the record. Event atoms are not recorded.
        std::lock_guard guard(lock_);
        if (c.role == Role::Device)
            record_.deviceAtoms.push_back(atom);
        else if (c.role == Role::Control)
            record_.controlAtoms.push_back(atom);
        else if (c.role == Role::Render)
            record_.renderAtoms.push_back(atom);
    }
    changed_.notify_all();
    if (atom.empty())
        return;
    std::vector<std::uint8_t> info{0};
    info.insert(info.end(), descriptor_.begin(), descriptor_.end());
    switch (c.role) {
    case Role::Device:
        // The limit counts per connection, so a reconnecting host gets its full number of answers
        // again.
        if (atom[0] == 0 && (options_.infoAnswers < 0 || c.infoAnswered < options_.infoAnswers)) {
            ++c.infoAnswered;
            if (!c.infoSent && options_.portsWithFirstInfo) {
                // Both frames go out in one buffer, so the host may receive the ports together
                // with the info and must split them itself.
                std::vector<std::uint8_t> both = framed(info);
                const std::vector<std::uint8_t> ports = framed(portsMessage());
                both.insert(both.end(), ports.begin(), ports.end());
                sendAll(c.socket, both);
            } else {
                sendAtom(c, info);
            }
            c.infoSent = true;
        } else if (atom[0] == 7 && atom.size() == 5 && atom[4] == 1 && options_.sendPorts &&
                   !options_.portsWithFirstInfo) {
            // The ports wait for a five-byte atom of type 7 that ends in 1; any other ending gets
            // no reply.
            sendAtom(c, portsMessage());
        }
        break;
    case Role::Control:
        if (atom[0] == 0x00 || atom[0] == 0x03) {
            sendAtom(c, std::vector<std::uint8_t>(descriptor_.begin(), descriptor_.end()));
        } else if (atom[0] == 0x07) {
            sendAtom(c, std::vector<std::uint8_t>(30, 0));
        } else if (atom[0] == 0x02 && atom.size() >= 3) {
            // The reply is cut to edidLength, which lets a test provoke a short one. Each byte
            // equals its offset: a request for 64 bytes from 0x80 yields 0x80 to 0xBF.
            std::vector<std::uint8_t> edid(std::min<std::size_t>(atom[2], options_.edidLength));
            for (std::size_t i = 0; i < edid.size(); ++i)
                edid[i] = static_cast<std::uint8_t>(atom[1] + i);
            sendAtom(c, edid);
        } else if (atom[0] == 0x06 && options_.staleControlReply) {
            std::vector<std::uint8_t> both = framed({1, 2, 3, 4});
            const std::vector<std::uint8_t> stale = framed({0xEE, 0xEE, 0xEE, 0xEE});
            both.insert(both.end(), stale.begin(), stale.end());
            sendAll(c.socket, both);
        } else {
            sendAtom(c, std::vector<std::uint8_t>(4, 0));
        }
        break;
    case Role::Render:
        // The sum wraps within a byte: sequence 255 with a skew of 1 comes back as 0.
        if (atom[0] == 0xFE && atom.size() >= 2 && options_.answerSync)
            sendAtom(c, {0xFE, static_cast<std::uint8_t>(atom[1] + options_.syncSkew)});
        break;
    case Role::Event:
        break;
    }
}

void TestTablet::serve() {
    while (!stop_) {
        for (std::size_t i = 0; i < listeners_.size(); ++i) {
            if (os::net::waitSocket(listeners_[i], false, 0) <= 0)
                continue;
            const os::net::Socket accepted = os::net::acceptConnection(listeners_[i]);
            if (accepted == os::net::InvalidSocket)
                continue;
            Connection c{accepted, static_cast<Role>(i), {}, false, 0};
            {
                std::lock_guard guard(lock_);
                if (c.role == Role::Device)
                    ++record_.deviceConnections;
                else if (c.role == Role::Control)
                    ++record_.controlConnections;
                else if (c.role == Role::Event)
                    ++record_.eventConnections;
            }
            changed_.notify_all();
            // Entries stay in the list after closing, marked by InvalidSocket, which the receive
            // loop skips.
            connections_.push_back(std::move(c));
            if (connections_.back().role == Role::Event) {
                sendAtom(connections_.back(), {1, 0});
                sendAtom(connections_.back(), {9, 1, 2});
            }
        }
        // The exchange clears the flag, so one request drops the connections once. These closures
        // are not added to deviceClosed, which counts connections found ended or failed on
        // receive.
        if (drop_.exchange(false)) {
            for (Connection& c : connections_)
                if (c.role == Role::Device) {
                    os::net::closeSocket(c.socket);
                    c.socket = os::net::InvalidSocket;
                }
        }
        for (Connection& c : connections_) {
            if (c.socket == os::net::InvalidSocket || os::net::waitSocket(c.socket, false, 2) <= 0)
                continue;
            const int n = os::net::receiveBytes(c.socket, buffer_.data(), buffer_.size());
            if (n <= 0) {
                if (c.role == Role::Device) {
                    std::lock_guard guard(lock_);
                    ++record_.deviceClosed;
                }
                changed_.notify_all();
                os::net::closeSocket(c.socket);
                c.socket = os::net::InvalidSocket;
                continue;
            }
            c.input.insert(c.input.end(), buffer_.begin(), buffer_.begin() + n);
            // TCP keeps no atom boundaries: one receive may bring several atoms or part of one.
            // With a prefix of 5 and only three bytes behind it, the input is kept until the other
            // two arrive.
            while (c.input.size() >= 2) {
                const std::size_t length = c.input[0] | std::size_t{c.input[1]} << 8;
                if (c.input.size() < 2 + length)
                    break;
                const std::vector<std::uint8_t> atom(c.input.begin() + 2,
                                                     c.input.begin() + 2 + length);
                c.input.erase(c.input.begin(), c.input.begin() + 2 + length);
                onAtom(c, atom);
            }
        }
    }
}

} // namespace vx::nazo::test
