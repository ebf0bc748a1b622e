#pragma once
// The client end of a named-pipe connection: waits for the server's pipe and opens it.
// "NotConnected" until connect succeeds, then "Connected" until an I/O failure or release.

#include "core/platform/pipe/IpcPipe.h"

namespace vx::sys {

class IpcPipeClient : public IpcPipe {
public:
    // The pipe "\\.\pipe\" + name; nothing is opened yet.
    IpcPipeClient(const std::string& name, const std::string& context);
    ~IpcPipeClient() override;
};

} // namespace vx::sys
