#pragma once
// A recording link that answers the descriptor request with a chosen mode, the checksum request
// with a chosen value and fills the capabilities the test gives: the smallest device behind a
// register layer. Test support only.

#include "core/legacy/device/TimingCodes.h"
#include "core/legacy/tests/decoder/RecordingConn.h"

#include <cstring>

namespace vx::nazo::test {

class DescriptorLink : public RecordingConn {
public:
    explicit DescriptorLink(NazoCapabilities capabilities = {},
                            sys::VideoMode mode = sys::VideoMode(sys::VideoTiming(640, 480, 60),
                                                                 16))
        : capabilities_(capabilities), mode_(mode) {}

    std::size_t query(const std::uint8_t* request, std::size_t length, std::uint8_t* reply,
                      std::size_t capacity) override {
        if (length == 1 && request[0] == 0) {
            const auto d = emulatedDescriptor(0x300, mode_);
            const std::size_t n = std::min(capacity, descriptorLength);
            std::memcpy(reply, d.data(), n);
            return n;
        }
        if (length == 2 && request[0] == 5 && capacity >= 4) {
            std::memcpy(reply, &checksum, 4);
            return 4;
        }
        return 0;
    }
    void readCapabilities(NazoCapabilities& c) override { c = capabilities_; }
    std::vector<NazoConfiguration> configurations() override { return configurations_; }

    std::size_t descriptorLength = 30;
    std::uint32_t checksum = 0;
    std::vector<NazoConfiguration> configurations_;

private:
    NazoCapabilities capabilities_;
    sys::VideoMode mode_;
};

// Sixteen megabytes of memory, 2048 x 2048 and a fast clock: every test mode fits.
inline NazoCapabilities roomyCapabilities() {
    NazoCapabilities c;
    c.videoRamEnd = 0x1000000;
    c.maxWidth = c.maxHeight = 2048;
    c.maxArea = 4000000;
    c.maxPixelClock = 300000000;
    c.ramBandwidth = 1000;
    return c;
}

} // namespace vx::nazo::test
