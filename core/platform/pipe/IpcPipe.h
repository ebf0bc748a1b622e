#pragma once
// Named-pipe packet connections: each packet travels as one pipe message, so a receiver always
// gets whole packets. A server creates its pipe and serves one client; a client waits for the
// pipe to appear and opens it. No path leads back from "Disconnected": a new connection needs a
// new object.
//
// A connection has no lock: one thread at a time calls it, typically after waiting on its read
// waitable (or a server's connect flag) together with other waitables. Platform failures close
// the pipe, set "Disconnected" and raise SystemMessageException 30 with the platform's error;
// misuse raises Failure. State changes are published on the calling thread.

#include "core/platform/pipe/PacketConn.h"
#include "core/platform/pipe/PipeState.h"
#include "core/platform/pipe/Win32Pipe.h"
#include "core/sys/engines/StateMachine.h"
#include "core/sys/errors/Failure.h"
#include "core/sys/threads/ISecurableObject.h"
#include "core/sys/win32/WinSecurableObject.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys {

class IpcPipe : public StateMachine<PipeState::Enum>, public PacketConn, public ISecurableObject {
public:
    // The message code of every platform failure of a pipe.
    static constexpr std::uint32_t PipeFailure = 30;

    class PipeImpl;

    ~IpcPipe() override;

    // Client: waits up to the milliseconds for the pipe and opens it; never raises for a server
    // that cannot be reached (false, logged unless quiet). Server: waits up to the milliseconds
    // for the client and finishes the connection.
    bool connect(std::uint32_t timeoutMilliseconds, bool quiet);

    bool receive(std::vector<std::uint8_t>& packet) override;
    // Waits up to 5 s for a write to be done; a failed or timed-out write raises error 109.
    bool send(const std::vector<std::uint8_t>& packet) override;
    // A waiting packet shorter than the vector closes the connection and raises error 38.
    bool peek(std::vector<std::uint8_t>& packet) override;
    IWaitable& getReadWaitable() override;

    // Adds the entry to the pipe handle's access list.
    bool setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) override;

    const std::string& getName() const { return name_; }

protected:
    IpcPipe(const std::string& identity, const std::string& context, std::string name);

    // Takes over the implementation's state: after every forwarded operation, also one that
    // raised.
    void adoptState();
    // Runs an operation of the implementation and then takes over its state.
    template <class Operation> auto forward(Operation operation) -> decltype(operation());

    std::unique_ptr<PipeImpl> impl_;
    std::string name_;
};

template <class Operation> auto IpcPipe::forward(Operation operation) -> decltype(operation()) {
    try {
        auto result = operation();
        adoptState();
        return result;
    } catch (...) {
        adoptState();
        throw;
    }
}

} // namespace vx::sys
