/*
 * Plays the far end of simulated USB channels inside the test process. Constructing a simulator
 * installs it as the channel factory, and the channels it then hands out keep a reference to it,
 * so they must not outlive it. Pipes and TCP ports share one endpoint map and differ only in their
 * keys. A channel's write passes through clientWrote, which records it and may queue a responder's
 * answer; the channel's reads drain that same queue. The mutex is recursive because these methods
 * call one another while holding it.
 */
#include "core/platform/usb/tests/LoopbackSimulator.h"

#include <cstring>
#include <stdexcept>

namespace vx::sys::usb {

namespace loopback_simulator {
// Gives ports a place in the string-keyed maps that pipes use: 50126 becomes "port:50126".
std::string portKey(std::uint16_t port) {
    return "port:" + std::to_string(port);
}
} // namespace loopback_simulator

class LoopbackPipe : public IPacketChannel {
public:
    LoopbackPipe(LoopbackSimulator& simulator, std::string name)
        : simulator_(simulator), name_(std::move(name)) {}

    // Fails for a pipe the test has not served, and also on a second call once connected. The
    // argument is ignored, since the answer is known at once.
    bool connect(std::uint32_t) override {
        std::lock_guard guard(simulator_.lock());
        if (connected_ || simulator_.served_.count(name_) == 0)
            return false;
        connected_ = true;
        // Takes the simulator's lock a second time on this thread, which the recursive mutex
        // allows.
        simulator_.noteConnected(name_);
        return true;
    }
    bool isConnected() const override { return connected_; }
    bool readPacket(Message& packet) override {
        std::lock_guard guard(simulator_.lock());
        auto& endpoint = simulator_.endpoint(name_);
        if (!connected_ || endpoint.toClient.empty())
            return false;
        packet = std::move(endpoint.toClient.front());
        endpoint.toClient.pop_front();
        // The flag stays raised while messages remain, so a waiter is woken for each one still
        // queued; only the read that empties the queue lowers it.
        if (endpoint.toClient.empty())
            endpoint.readable.lower();
        return true;
    }
    bool writePacket(const Message& packet) override {
        // An empty packet is refused and leaves no trace in the recorded traffic.
        if (!connected_ || packet.empty())
            return false;
        simulator_.clientWrote(name_, packet);
        return true;
    }
    IWaitable* receiveWaitable() override { return &simulator_.endpoint(name_).readable; }

private:
    LoopbackSimulator& simulator_;
    std::string name_;
    bool connected_ = false;
};

// The TCP counterpart of LoopbackPipe. It has no connect step: openTcp refuses an unserved port
// before a stream exists, so isConnected can answer true throughout.
class LoopbackStream : public IByteStreamChannel {
public:
    LoopbackStream(LoopbackSimulator& simulator, std::uint16_t port, bool atoms)
        : simulator_(simulator), key_(loopback_simulator::portKey(port)), atoms_(atoms) {}

    bool isConnected() const override { return true; }
    void setTimeout(std::uint32_t) override {}
    std::int32_t read(void* buffer, std::uint32_t size) override {
        std::lock_guard guard(simulator_.lock());
        auto& endpoint = simulator_.endpoint(key_);
        // Zero means nothing is queued; the call does not wait for data.
        if (endpoint.toClient.empty())
            return 0;
        Message message = std::move(endpoint.toClient.front());
        endpoint.toClient.pop_front();
        // The length is little-endian: {2, 0, 0x33, 0x44} gives 2 | 0 << 8 = 2, leaving {0x33,
        // 0x44}. A test must therefore queue the two length bytes itself when it feeds an atom
        // stream.
        if (atoms_) {
            // An atom: its 16-bit length, then its bytes; the stream gives the bytes.
            const std::size_t length = message[0] | (message[1] << 8);
            message = Message(message.begin() + 2, message.begin() + 2 + static_cast<long>(length));
        }
        const std::size_t count = std::min<std::size_t>(size, message.size());
        std::copy_n(message.begin(), count, static_cast<std::uint8_t*>(buffer));
        return static_cast<std::int32_t>(count);
    }
    void write(const void* data, std::uint32_t size) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        simulator_.clientWrote(key_, Message(bytes, bytes + size));
    }
    IWaitable* waitable() override { return &simulator_.endpoint(key_).readable; }

private:
    LoopbackSimulator& simulator_;
    std::string key_;
    bool atoms_;
};

// Replaces whichever simulator was the factory before, so of two live simulators the newer one
// receives the opens.
LoopbackSimulator::LoopbackSimulator() {
    setSimulatorChannelFactory(this);
}

// Leaves no factory installed, even if another simulator was active before this one.
LoopbackSimulator::~LoopbackSimulator() {
    setSimulatorChannelFactory(nullptr);
}

void LoopbackSimulator::servePipe(const std::string& name) {
    std::lock_guard guard(lock_);
    served_.insert(name);
}

void LoopbackSimulator::servePort(std::uint16_t port) {
    std::lock_guard guard(lock_);
    served_.insert(loopback_simulator::portKey(port));
}

// A later call for the same request pipe replaces the earlier responder, so a test can change its
// answers midway.
void LoopbackSimulator::answerControl(const std::string& requestPipe, const std::string& replyPipe,
                                      Responder responder) {
    std::lock_guard guard(lock_);
    responders_[requestPipe] = {replyPipe, std::move(responder)};
}

void LoopbackSimulator::answerPort(std::uint16_t port, Responder responder) {
    const std::string key = loopback_simulator::portKey(port);
    std::lock_guard guard(lock_);
    // The request key is also the reply key, because a TCP connection carries both directions.
    responders_[key] = {key, std::move(responder)};
}

// Creates the endpoint on first use, so a test may queue or inspect messages before the channel is
// opened. Entries are never erased, which keeps the returned reference and its flag valid after
// the lock is released, for as long as the simulator lives.
LoopbackSimulator::Endpoint& LoopbackSimulator::endpoint(const std::string& key) {
    std::lock_guard guard(lock_);
    auto& slot = endpoints_[key];
    if (!slot)
        slot = std::make_unique<Endpoint>();
    return *slot;
}

// The responder runs on the writer's thread with the lock held, so its answer is already queued
// when the write returns.
void LoopbackSimulator::clientWrote(const std::string& key, const Message& message) {
    std::lock_guard guard(lock_);
    endpoint(key).fromClient.push_back(message);
    const auto responder = responders_.find(key);
    if (responder == responders_.end())
        return;
    Message reply = responder->second.second(message);
    // An empty message means silence; a reply without data still needs its count, as countedReply
    // produces.
    if (!reply.empty())
        sendToPipe(responder->second.first, std::move(reply));
}

// Returns a copy of everything written so far; reading it does not clear the record.
std::vector<Message> LoopbackSimulator::received(const std::string& pipe) {
    std::lock_guard guard(lock_);
    return endpoint(pipe).fromClient;
}

std::vector<Message> LoopbackSimulator::receivedOnPort(std::uint16_t port) {
    return received(loopback_simulator::portKey(port));
}

void LoopbackSimulator::sendToPipe(const std::string& pipe, Message message) {
    std::lock_guard guard(lock_);
    Endpoint& target = endpoint(pipe);
    target.toClient.push_back(std::move(message));
    target.readable.raise();
}

void LoopbackSimulator::sendToPort(std::uint16_t port, Message message) {
    sendToPipe(loopback_simulator::portKey(port), std::move(message));
}

std::vector<std::string> LoopbackSimulator::opened() {
    std::lock_guard guard(lock_);
    return opened_;
}

std::vector<std::string> LoopbackSimulator::connected() {
    std::lock_guard guard(lock_);
    return connected_;
}

std::vector<std::uint16_t> LoopbackSimulator::openedPorts() {
    std::lock_guard guard(lock_);
    return openedPorts_;
}

void LoopbackSimulator::noteConnected(const std::string& name) {
    std::lock_guard guard(lock_);
    connected_.push_back(name);
}

// Opening is noted even for pipes that are not served; the refusal comes later, from connect.
std::unique_ptr<IPacketChannel> LoopbackSimulator::openPipe(const std::string& name) {
    std::lock_guard guard(lock_);
    opened_.push_back(name);
    return std::make_unique<LoopbackPipe>(*this, name);
}

std::string LoopbackSimulator::lastHost() {
    std::lock_guard guard(lock_);
    return lastHost_;
}

std::unique_ptr<IByteStreamChannel> LoopbackSimulator::openTcp(const std::string& host,
                                                               std::uint16_t port, bool atoms) {
    std::lock_guard guard(lock_);
    // Port and host are recorded before the check, so refused attempts show up in openedPorts too.
    openedPorts_.push_back(port);
    lastHost_ = host;
    if (served_.count(loopback_simulator::portKey(port)) == 0)
        throw std::runtime_error("connection refused");
    return std::make_unique<LoopbackStream>(*this, port, atoms);
}

// The count is copied in the machine's own byte order. On a little-endian host 18 data bytes give
// 18, 0, 0, 0 and then the data, 22 bytes in all; empty data gives four zero bytes, which still
// counts as an answer.
Message countedReply(const Message& data) {
    const auto count = static_cast<std::int32_t>(data.size());
    Message reply(4);
    std::memcpy(reply.data(), &count, 4);
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

} // namespace vx::sys::usb
