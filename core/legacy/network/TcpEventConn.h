#pragma once
// The event channel of a network tablet: messages the tablet sends on its own, read on a thread
// of this object's. Type 1 is the tablet's keep-alive and is taken silently; any other is logged.
// The thread touches only its own stream; the destructor stops and joins it.

#include "core/legacy/network/TabletChannels.h"
#include "core/platform/net/TcpByteStreamAtomStream.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"

#include <atomic>
#include <memory>
#include <string>

namespace vx::nazo {

class TcpEventConn : public EventConn, public sys::Thread {
public:
    static constexpr std::uint32_t MessageBuffer = 100;

    // Throws what the connection throws when it cannot be made.
    TcpEventConn(const std::string& host, std::uint16_t port);
    ~TcpEventConn() override;

protected:
    void run() override;

private:
    // The tests' view of its state.
    friend struct TcpEventConnTestAccess;

    std::unique_ptr<sys::TcpByteStreamAtomStream> stream_;
    sys::Flag stop_{false, true};
    std::atomic<bool> running_{true};
    std::atomic<std::uint64_t> taken_{0};
};

} // namespace vx::nazo
