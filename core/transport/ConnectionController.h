#pragma once
// A transport's hold on its physical link, as the device model sees it.

#include <cstdint>

namespace vx::nazo::vx3::device {

class ConnectionController {
public:
    virtual ~ConnectionController() = default;
    // Aborts the pipes of the stream endpoints.
    virtual void resetEndpoints() = 0;
    // Passed on unchanged to the three reserved operations of the USB handle.
    virtual void passThroughA(std::uint8_t value) = 0;
    virtual void passThroughB(std::uint8_t value) = 0;
    virtual void passThroughC(std::uintptr_t value) = 0;
};

// For transports without a USB link.
class NullConnectionController : public ConnectionController {
public:
    void resetEndpoints() override {}
    void passThroughA(std::uint8_t) override {}
    void passThroughB(std::uint8_t) override {}
    void passThroughC(std::uintptr_t) override {}
};

} // namespace vx::nazo::vx3::device
