// Datagrams from the network link's far end, as the link takes them: each input is a run of
// datagrams, each a 16-bit little-endian length and that many bytes, delivered to a link that
// has an output and an input stream under way, with the link's timers run between them.

#include "core/transport/network/StreamWorker.h"
#include "core/transport/network/UnreliableTransport.h"
#include "core/transport/network/tests/FakeLink.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace vx::nazo::vx3::transport;

void drain(StreamWorkerImpl& worker) {
    while (!worker.completions().isEmpty())
        worker.completionReader().Remove();
}

void cycle(UnreliableTransport& transport, StreamWorkerImpl& out, StreamWorkerImpl& in) {
    for (int i = 0; i < 8; ++i) {
        while (out.step() || in.step()) {
        }
        drain(out);
        drain(in);
        if (!transport.poll())
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::FakeLink link;
    link.latencyUs = 0;
    const LinkConfiguration configuration = LinkConfiguration::forClock(link.clock());
    UnreliableTransport transport("fuzz", link.makeBearer(), configuration, link.clock());
    {
        StreamWorkerImpl out(transport, 4, StreamWorkerImpl::Output);
        StreamWorkerImpl in(transport, 5, StreamWorkerImpl::Input);
        auto buffer = std::make_shared<ProtocolBuffer>(65536, 1024);
        buffer->commit(buffer->writePosition() + 3000);
        out.commandWriter().Add(StreamCommand{StreamCommand::Begin, 1, 0, nullptr});
        out.commandWriter().Add(StreamCommand{StreamCommand::Data, 0, 0, buffer});
        out.commandWriter().Add(StreamCommand{StreamCommand::End, 0, 0x8000, nullptr});
        in.commandWriter().Add(StreamCommand{StreamCommand::Begin, 1, 0, nullptr});
        try {
            cycle(transport, out, in);
            std::size_t at = 0;
            while (at + 2 <= size) {
                const std::size_t length = data[at] | (std::size_t(data[at + 1]) << 8);
                at += 2;
                const std::size_t taken = length < size - at ? length : size - at;
                link.toHost(test::Datagram(data + at, data + at + taken));
                at += taken;
                cycle(transport, out, in);
                link.clock().advance(3000);
            }
        } catch (const LinkFatalError&) {
            // The adapter's MAPRESET ends the link; that is the expected answer to it.
        }
    }
    return 0;
}
