#pragma once
// The OUT endpoints whose pipes a connection controller aborts.

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::transport {

class ResetableEndpoints {
public:
    virtual ~ResetableEndpoints() = default;
    virtual std::vector<std::uint8_t> endpoints() const = 0;
};

// 0x02: the management stream's endpoint, and the picture streams' on the default chips.
class DefaultResetableEndpoints : public ResetableEndpoints {
public:
    std::vector<std::uint8_t> endpoints() const override { return {0x02}; }
};

} // namespace vx::nazo::vx3::transport
