#pragma once
// A link with nothing behind it to read from: reads, queries and the monitor give nothing, and
// it offers no configurations. The links of the tests and benchmarks built on it say only what
// becomes of what is written.

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoConfiguration.h"
#include "core/legacy/links/NazoConn.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::nazo::test {

class QuietConn : public NazoConn {
public:
    std::int32_t read(std::int32_t, std::uint8_t*, std::size_t) override { return 0; }
    std::size_t query(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) override {
        return 0;
    }
    std::vector<std::uint8_t> readEdid() override { return {}; }
    bool readMonitorByte(std::uint8_t&) override { return false; }
    std::vector<NazoConfiguration> configurations() override { return {}; }
    void selectConfiguration(std::int32_t) override {}
    void readCapabilities(NazoCapabilities&) override {}
};

} // namespace vx::nazo::test
