#pragma once
// The adapter in DFU mode behind named pipes: a host opening a device whose path ends in the
// simulator name (for instance "VX_PIPE_NAZOSIM_7") for firmware download connects to the two
// control pipes of that name ("_CONTROL_OUT_DFU", "_CONTROL_IN_DFU"); one packet is one request
// or one answer, from the DFU adapter. Serves one host at a time, on a thread of its own; when a
// host has gone, the next one may connect.

#include "core/platform/pipe/IpcPipeServer.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"
#include "tools/nazosim/DfuAdapter.h"

#include <atomic>
#include <memory>
#include <string>

namespace vx::nazosim {

class DfuPipeSimulator : public sys::Thread {
public:
    // Creates both pipes at once; `listening()` tells whether it could. The adapter outlives the
    // simulator.
    DfuPipeSimulator(DfuAdapter& adapter, const std::string& name);
    ~DfuPipeSimulator() override;

    bool listening() const { return listening_; }
    bool served() const { return served_; }
    void stop();

protected:
    void run() override;

private:
    // False, with a log line, when the pipes cannot be made.
    bool createPipes();
    void serve(std::vector<std::uint8_t>& packet);

    DfuAdapter& adapter_;
    const std::string name_;
    // Control OUT, control IN.
    std::unique_ptr<sys::IpcPipeServer> pipes_[2];
    bool listening_ = false;
    std::atomic<bool> served_{false};
    sys::Flag stop_{false, true};
};

} // namespace vx::nazosim
