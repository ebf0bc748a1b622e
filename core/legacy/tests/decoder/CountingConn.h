#pragma once
// A link that only counts the bytes written to it, for what a drawing would cost on the wire;
// every other slot answers as a link with nothing behind it.

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/links/NazoConn.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::nazo::test {

class CountingConn : public NazoConn {
public:
    // The packet size is what the writer sizes its ring by: 0 for none.
    CountingConn(const char* logName, std::size_t packetSize)
        : Logged(logName), packetSize_(packetSize) {}
    std::int32_t write(std::int32_t, const std::uint8_t*, std::size_t length) override {
        bytes += length;
        return static_cast<std::int32_t>(length);
    }
    std::int32_t read(std::int32_t, std::uint8_t*, std::size_t) override { return 0; }
    std::size_t query(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) override {
        return 0;
    }
    std::vector<std::uint8_t> readEdid() override { return {}; }
    bool readMonitorByte(std::uint8_t&) override { return false; }
    std::vector<NazoConfiguration> configurations() override { return {}; }
    void selectConfiguration(std::int32_t) override {}
    void readCapabilities(NazoCapabilities&) override {}
    bool sync(bool) override { return true; }
    std::size_t maxPacketSize(std::int32_t) override { return packetSize_; }

    std::uint64_t bytes = 0;

private:
    std::size_t packetSize_;
};

} // namespace vx::nazo::test
