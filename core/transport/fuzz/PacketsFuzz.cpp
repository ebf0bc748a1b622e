// Received bytes as packets: the parser, and the capture dumps that cut bulk transfers back into
// packets and walk their atoms. The first byte chooses the dump options and where the bytes are
// cut into two transfers.

#include "core/transport/NazoOutput.h"
#include "core/transport/Packet.h"
#include "core/transport/StreamOutput.h"
#include "core/transport/TransferCutter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx::nazo::vx3::transport;
    if (size == 0)
        return 0;
    const std::uint8_t control = data[0];
    ++data;
    --size;

    std::size_t at = 0;
    while (const auto view = packet::parse(data + at, size - at)) {
        // Every byte the view names lies inside the input.
        volatile std::uint8_t sink = 0;
        for (std::uint32_t i = 0; i < view->payloadLength; ++i)
            sink = sink ^ view->payload[i];
        at += view->packetSize;
    }

    StreamOutput text(std::make_unique<std::ostringstream>(), (control & 1) != 0);
    NazoOutput raw(std::make_unique<std::ostringstream>());
    TransferCutter textCutter(text);
    TransferCutter rawCutter(raw);
    const std::size_t cut = size == 0 ? 0 : (static_cast<std::size_t>(control >> 1) * 7) % size;
    for (TransferCutter* cutter : {&textCutter, &rawCutter}) {
        cutter->write(data, static_cast<std::uint32_t>(cut));
        cutter->write(data + cut, static_cast<std::uint32_t>(size - cut));
    }
    return 0;
}
