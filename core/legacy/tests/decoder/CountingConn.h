#pragma once
// A link that only counts the bytes written to it, for what a drawing would cost on the wire.

#include "core/legacy/tests/decoder/QuietConn.h"

#include <cstddef>
#include <cstdint>

namespace vx::nazo::test {

class CountingConn : public QuietConn {
public:
    // The packet size is what the writer sizes its ring by: 0 for none.
    CountingConn(const char* logName, std::size_t packetSize)
        : Logged(logName), packetSize_(packetSize) {}
    std::int32_t write(std::int32_t, const std::uint8_t*, std::size_t length) override {
        bytes += length;
        return static_cast<std::int32_t>(length);
    }
    bool sync(bool) override { return true; }
    std::size_t maxPacketSize(std::int32_t) override { return packetSize_; }

    std::uint64_t bytes = 0;

private:
    std::size_t packetSize_;
};

} // namespace vx::nazo::test
