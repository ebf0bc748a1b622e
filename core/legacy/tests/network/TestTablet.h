#pragma once
// A network tablet on 127.0.0.1 for the tests: its device port and the three channel ports on
// ports the system chooses, served by one thread. It answers the host's hello and info requests
// with its descriptor, sends its channel ports once its version is accepted, answers control
// requests (descriptor, status, EDID bytes, anything else with four zero bytes), echoes sync
// marks and records what it was sent, whose draw commands it can decode into the picture it
// shows. It can announce itself by datagram, stay silent, report another version, leave out its
// ports, or drop its device connection.

#include "os/Socket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::nazo::test {

// The tests' rule of where a tablet may be reached: the product's rule, and beside it the
// loopback address the test tablet lives on, which the product refuses.
bool allowedOrTestLoopback(const std::string& host);

class TestTablet {
public:
    struct Options {
        std::uint16_t version = 0x0500;
        // Info requests answered; the rest are left unanswered (-1 answers all).
        int infoAnswers = -1;
        bool sendPorts = true;
        // The ports go out in the same write as the first device info.
        bool portsWithFirstInfo = false;
        std::size_t edidLength = 128;
        bool answerSync = true;
        // Added to each echoed sync sequence.
        std::uint8_t syncSkew = 0;
        // Request 6 gets a second, stale reply of 0xEE bytes right behind the first.
        bool staleControlReply = false;
    };

    explicit TestTablet(const Options& options);
    TestTablet();
    ~TestTablet();
    TestTablet(const TestTablet&) = delete;
    TestTablet& operator=(const TestTablet&) = delete;

    std::uint16_t devicePort() const { return ports_[0]; }
    std::array<std::uint16_t, 3> channelPorts() const { return {ports_[1], ports_[2], ports_[3]}; }
    const std::array<std::uint8_t, 30>& descriptor() const { return descriptor_; }

    // Sends the announcement datagram (the name and a NUL) to the port on 127.0.0.1.
    void announce(const std::string& name, std::uint16_t port) const;
    // Closes every device connection as a tablet that is switched off does.
    void dropDeviceConnections();

    struct Record {
        std::vector<std::vector<std::uint8_t>> deviceAtoms;
        std::vector<std::vector<std::uint8_t>> controlAtoms;
        std::vector<std::vector<std::uint8_t>> renderAtoms;
        int deviceConnections = 0;
        int controlConnections = 0;
        int eventConnections = 0;
        int deviceClosed = 0;
    };
    Record record() const;

    // The render channel's draw commands received so far, executed as the tablet executes them:
    // the data of each batch up to its sync mark, then the data after the last mark.
    struct Screen {
        std::vector<std::uint16_t> pixels;
        std::size_t syncMarks = 0;
        std::size_t decodeErrors = 0;
    };
    Screen screen() const;
    // Waits up to the time for the record to satisfy the test.
    bool waitFor(const std::function<bool(const Record&)>& test,
                 std::chrono::seconds time = std::chrono::seconds(20)) const;

private:
    enum class Role { Device, Control, Render, Event };
    struct Connection {
        os::net::Socket socket;
        Role role;
        std::vector<std::uint8_t> input;
        bool infoSent = false;
        int infoAnswered = 0;
    };

    void serve();
    void onAtom(Connection& connection, const std::vector<std::uint8_t>& atom);
    void sendAtom(Connection& connection, const std::vector<std::uint8_t>& atom);
    std::vector<std::uint8_t> portsMessage() const;

    Options options_;
    std::array<std::uint8_t, 30> descriptor_{};
    std::array<os::net::Socket, 4> listeners_{};
    std::array<std::uint16_t, 4> ports_{};
    std::vector<Connection> connections_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(70000);
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    Record record_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> drop_{false};
    std::thread thread_;
};

} // namespace vx::nazo::test
