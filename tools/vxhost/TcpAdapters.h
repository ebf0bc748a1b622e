#pragma once
// Adapters served by adapter simulators on the network, one simulator per adapter: adapter i is
// the simulator at the address with offset `first + i`. The host sees only what it sends: the
// displays' pictures stay with the simulators.

#include "tools/vxhost/AdapterPort.h"
#include "tools/vxhost/StreamJob.h"
#include "tools/vxhost/TcpSimulatorAdapter.h"

#include <map>
#include <memory>

namespace vx::host {

class TcpAdapters : public AdapterSupply {
public:
    TcpAdapters(std::uint32_t address, std::uint16_t first) : address_(address), first_(first) {}

    AdapterPort* plug(int index, std::string& error) override;
    // The simulator serves the demonstration's adapter: two outputs, each with a monitor.
    int displaysOf(int) const override { return 2; }
    void unplug(int index) override;
    std::vector<ShownMark> takeShown() override { return {}; }
    bool picture(std::uint8_t, ShownPicture&) override { return false; }
    std::chrono::nanoseconds ownWork() override { return std::chrono::nanoseconds(0); }

private:
    std::uint32_t address_;
    std::uint16_t first_;
    std::map<int, std::unique_ptr<TcpSimulatorAdapter>> plugged_;
};

// "a.b.c.d:OFFSET" with the offset in hexadecimal, as the simulator prints it.
bool parseSimulatorAddress(const std::string& text, std::uint32_t& address, std::uint16_t& offset);

} // namespace vx::host
