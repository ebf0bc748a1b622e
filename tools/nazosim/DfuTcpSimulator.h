#pragma once
// The adapter in DFU mode on this machine's loopback: it listens where a host opening
// "VX_TCP_NAZOSIM_127.0.0.1_<offset>" for firmware download connects (control 50400 plus the
// offset), takes one host at a time and answers its control requests from the DFU adapter, on
// a thread of its own. A request the adapter stalls is answered with no data, which the host's
// download takes for a failed status; an OUT request is answered with its count of 0.

#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"
#include "os/Socket.h"
#include "tools/nazosim/DfuAdapter.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vx::nazosim {

class DfuTcpSimulator : public sys::Thread {
public:
    // Listens at once; `listening()` tells whether the port could be had. The adapter outlives
    // the simulator.
    DfuTcpSimulator(DfuAdapter& adapter, std::uint16_t offset);
    ~DfuTcpSimulator() override;

    bool listening() const { return listening_; }
    // Whether a host has connected since the start.
    bool served() const { return served_; }
    void stop();

protected:
    void run() override;

private:
    // Answers every whole request held; false when the host has gone.
    bool serve(const std::uint8_t* bytes, std::size_t size);
    bool sendAll(const std::vector<std::uint8_t>& bytes);
    void closeHost();

    DfuAdapter& adapter_;
    os::net::Socket listener_ = os::net::InvalidSocket;
    os::net::Socket host_ = os::net::InvalidSocket;
    std::vector<std::uint8_t> pending_;
    bool listening_ = false;
    std::atomic<bool> served_{false};
    sys::Flag stop_{false, true};
};

} // namespace vx::nazosim
