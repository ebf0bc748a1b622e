// What reaches the simulator from outside: its description text, the host's requests, and the
// host's bulk bytes and the streams of its network path. The input is read as a description, then
// cut into requests (a 16-bit length, then the request), then handed whole to the packet link as
// bulk OUT bytes, and as the management and a head's stream of the network path.
#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/PacketLink.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    (void)vx::nazosim::parseAdapterDescription(
        std::string(reinterpret_cast<const char*>(data), size), error);

    vx::nazosim::Adapter adapter(vx::nazosim::defaultAdapterDescription());
    std::size_t replies = 0;
    adapter.setSink([&replies](vx::nazosim::Message) { ++replies; });
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        const std::size_t taken = std::min(length, size - at);
        adapter.handle(vx::nazosim::Message(data + at, data + at + taken));
        at += taken;
    }

    vx::nazosim::PacketLink link(adapter, [&replies](std::vector<std::uint8_t>) { ++replies; });
    link.receive(data, size);
    link.receiveStream(vx::nazosim::PacketLink::ManagementOut, data, size);
    link.receiveStream(8, data, size);
    return 0;
}
