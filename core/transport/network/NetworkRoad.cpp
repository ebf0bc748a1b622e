/*
 * Opens a link by name and later turns it into a running transport, as the two functions of a
 * road. The opener returns the link inside an OpenedLink, which offers no streams, and the wrapper
 * recognises that type, takes the link out and gives it to an AsyncTransport.
 */
#include "core/transport/network/NetworkRoad.h"

#include "core/transport/network/AsyncTransport.h"
#include "core/transport/network/UnreliableTransport.h"

namespace vx::nazo::vx3::transport {
namespace {

// An opened link that no thread runs yet: the wrapper takes the link out and runs it.
class OpenedLink : public Transport {
public:
    explicit OpenedLink(std::unique_ptr<UnreliableTransport> link) : link_(std::move(link)) {}
    std::unique_ptr<OutStream> createOutStream(std::uint8_t) override { return nullptr; }
    std::unique_ptr<InStream> createInStream(std::uint8_t) override { return nullptr; }
    device::ConnectionController* connectionController() override { return nullptr; }
    TransportKind kind() override { return TransportKind::Asynchronous; }
    std::unique_ptr<UnreliableTransport> take() { return std::move(link_); }

private:
    std::unique_ptr<UnreliableTransport> link_;
};

} // namespace

std::unique_ptr<Transport> openNetworkTransport(const std::string& text) {
    if (text.empty())
        return nullptr;
    // The prefix is matched with its case: VX3IP_host gives host, while host alone, or a text
    // shorter than the prefix, passes unchanged.
    const std::string peer = text.compare(0, 6, "VX3IP_") == 0 ? text.substr(6) : text;
    return std::make_unique<OpenedLink>(createUnreliableTransport(peer, DefaultNetworkPort));
}

DefaultTransportFactory::NetworkRoad networkRoad() {
    DefaultTransportFactory::NetworkRoad road;
    road.opener = openNetworkTransport;
    road.wrapper =
        [](std::unique_ptr<Transport> opened,
           std::shared_ptr<device::ConnectionController> controller) -> std::unique_ptr<Transport> {
        auto* link = dynamic_cast<OpenedLink*>(opened.get());
        // A transport of another type is refused with null and destroyed along with the argument.
        if (link == nullptr)
            return nullptr;
        return std::make_unique<AsyncTransport>(link->take(), std::move(controller));
    };
    return road;
}

} // namespace vx::nazo::vx3::transport
