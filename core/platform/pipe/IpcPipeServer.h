#pragma once
// The server end of a named-pipe connection: creates the pipe, which must be the first of its
// name, and serves one client. "Listening" after construction ("Connected" when the client came
// first), "Connected" once finishConnectToClient succeeds.

#include "core/platform/pipe/IpcPipe.h"
#include "core/sys/win32/SecurityIdentifier.h"

#include <memory>

namespace vx::sys {

class IpcPipeServer : public IpcPipe {
public:
    class ServerImpl;

    // A buffer size of 0 is an assertion failure. When an identifier is given, the pipe's access
    // list takes an entry allowing (or denying) it the access kind, and the identifier is
    // released. Throws SystemMessageException 30 when the pipe cannot be created or listen,
    // among others error 5 when a pipe of the name exists already.
    IpcPipeServer(const std::string& name, std::uint32_t bufferSize,
                  std::unique_ptr<SecurityIdentifier> sid, bool allow, std::uint32_t accessKind);
    ~IpcPipeServer() override;

    // Raised when a client has connected. Throws Failure "getConnectFlag called with bad state"
    // (after closing the pipe) unless listening or connected.
    IWaitable& getConnectFlag();
    // Throws Failure unless the connect flag was raised and the pipe listens or is connected.
    void finishConnectToClient();

private:
    ServerImpl& server();
};

} // namespace vx::sys
