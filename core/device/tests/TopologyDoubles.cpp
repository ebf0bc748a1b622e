/*
 * Supplies the timings and out streams the topology tests run on; the streams drop whatever they
 * are sent and report 0.
 */
#include "core/device/tests/TopologyDoubles.h"

namespace vx::nazo::vx3::device::test {

namespace {

class SwallowingOutStream : public transport::OutStream {
public:
    std::int32_t send(const std::uint8_t*, std::uint32_t) override { return 0; }
    std::int32_t sendBuffer(const transport::ProtocolBufferPtr&) override { return 0; }
    transport::ProtocolBufferPtr getBuffer() override { return nullptr; }
    std::int32_t setFlags(std::uint16_t) override { return 0; }
    std::int32_t endTransaction() override { return 0; }
    std::int32_t flush() override { return 0; }
    std::int32_t asyncFlush(const sys::FlushToken&) override { return 0; }
};

} // namespace

sys::VideoTiming testTiming(std::uint16_t width, std::uint16_t height, std::uint32_t clockKHz) {
    // Blanking adds 160 columns and 30 lines, the sums of 32 + 80 + 48 and 5 + 22 + 3 below: 1920
    // by 1080 totals 2080 by 1110.
    const auto hTotal = static_cast<std::uint16_t>(width + 160);
    const auto vTotal = static_cast<std::uint16_t>(height + 30);
    return sys::VideoTiming("test", hTotal, width, 0, 32, 80, 48, 0, vTotal, height, 0, 5, 22, 3, 0,
                            clockKHz, 0);
}

std::unique_ptr<transport::OutStream> FakeTransport::createOutStream(std::uint8_t streamId) {
    // Recorded before the refusal, so opened also lists the ids that got no stream.
    opened.push_back(streamId);
    if (refusesStreams)
        return nullptr;
    return std::make_unique<SwallowingOutStream>();
}

} // namespace vx::nazo::vx3::device::test
