#pragma once
// A device simulator inside the test process: named packet pipes and TCP ports whose far ends
// the test holds, served through the channel factory the simulated handles use.

#include "core/platform/usb/simulators/SimulatorChannels.h"
#include "core/sys/threads/Flag.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace vx::sys::usb {

class LoopbackSimulator : public ISimulatorChannelFactory {
public:
    // Answers what the handle writes on a channel with what it should read back (on the
    // control-in pipe, or the same TCP connection); no answer when empty.
    using Responder = std::function<Message(const Message& request)>;

    LoopbackSimulator();
    ~LoopbackSimulator() override;

    // Pipes and ports the simulator serves; others do not connect.
    void servePipe(const std::string& name);
    void servePort(std::uint16_t port);
    // Control requests written to this pipe (or port) are answered into the reply pipe.
    void answerControl(const std::string& requestPipe, const std::string& replyPipe,
                       Responder responder);
    void answerPort(std::uint16_t port, Responder responder);

    // What the handle wrote, one message per packet (pipes) or per write (ports).
    std::vector<Message> received(const std::string& pipe);
    std::vector<Message> receivedOnPort(std::uint16_t port);
    // A message the handle will read.
    void sendToPipe(const std::string& pipe, Message message);
    void sendToPort(std::uint16_t port, Message message);

    // The names the handle opened and connected, the ports it opened.
    std::vector<std::string> opened();
    std::vector<std::string> connected();
    std::vector<std::uint16_t> openedPorts();
    std::string lastHost();

    std::unique_ptr<IPacketChannel> openPipe(const std::string& name) override;
    std::unique_ptr<IByteStreamChannel> openTcp(const std::string& host, std::uint16_t port,
                                                bool atoms) override;

    struct Endpoint {
        std::deque<Message> toClient;
        std::vector<Message> fromClient;
        Flag readable{false, true};
    };
    Endpoint& endpoint(const std::string& key);
    void clientWrote(const std::string& key, const Message& message);
    std::recursive_mutex& lock() { return lock_; }
    void noteConnected(const std::string& name);

private:
    std::recursive_mutex lock_;
    std::set<std::string> served_;
    std::map<std::string, std::unique_ptr<Endpoint>> endpoints_;
    std::map<std::string, std::pair<std::string, Responder>> responders_;
    std::vector<std::string> opened_;
    std::vector<std::string> connected_;
    std::vector<std::uint16_t> openedPorts_;
    std::string lastHost_;

    friend class LoopbackPipe;
};

// A simulator's answer to a control request: the count of the data's bytes as a 32-bit word,
// then the data.
Message countedReply(const Message& data);

} // namespace vx::sys::usb
