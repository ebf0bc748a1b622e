#pragma once
// The simulated adapter behind named pipes: a host opening a device whose path ends in the
// simulator name (for instance "VX_PIPE_NAZOSIM_7") connects to the four pipes of that name
// ("_BULK_OUT", "_BULK_IN", "_CONTROL_OUT", "_CONTROL_IN"). One packet of a pipe is one transfer.
// Serves the first host that connects, on a thread of its own.

#include "core/platform/pipe/IpcPipeServer.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"
#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/PacketLink.h"

#include <memory>
#include <mutex>
#include <string>

namespace vx::nazosim {

class PipeSimulator : public sys::Thread {
public:
    // Creates the four pipes at once; `listening()` tells whether it could.
    PipeSimulator(Adapter& adapter, const std::string& name);
    ~PipeSimulator() override;

    bool listening() const { return listening_; }
    // As TcpSimulator::withLink.
    template <class Work> void withLink(Work work) {
        std::lock_guard guard(lock_);
        work(link_);
    }
    void stop();

protected:
    void run() override;

private:
    // One round of connecting and answering; under the lock.
    void serve(std::vector<std::uint8_t>& packet);
    void send(sys::IpcPipeServer& pipe, const std::vector<std::uint8_t>& packet);

    std::mutex lock_;
    // Bulk OUT, bulk IN, control OUT, control IN.
    std::unique_ptr<sys::IpcPipeServer> pipes_[4];
    PacketLink link_;
    bool listening_ = false;
    sys::Flag stop_{false, true};
};

} // namespace vx::nazosim
