#pragma once
// A loopback simulator on ports of the test's own: ports a run before left waiting to close
// cannot be listened on again at once, so offsets are tried until one is free.

#include "os/Thread.h"
#include "tools/nazosim/TcpSimulator.h"

#include <memory>

namespace vx::nazosim::test {

struct LoopbackSimulator {
    LoopbackSimulator(Adapter& adapter, std::uint16_t base) {
        for (std::uint16_t attempt = 0; attempt < 64; ++attempt) {
            offset =
                static_cast<std::uint16_t>(base + (os::currentProcessId() + attempt * 17) % 0x400);
            simulator = std::make_unique<TcpSimulator>(adapter, offset);
            if (simulator->listening())
                return;
            simulator.reset();
        }
    }
    std::uint16_t offset = 0;
    std::unique_ptr<TcpSimulator> simulator;
};

} // namespace vx::nazosim::test
