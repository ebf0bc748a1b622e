#pragma once
// WSA error numbers for failed Linux socket calls, and the socket state that the event binding
// keeps per socket.

#include "os/Socket.h"

#include <cstdint>

namespace vx::os::linux_backend {

// The WSA error for the errno value of a failed socket call.
std::uint32_t wsaErrorOf(int error);
// Sets the thread's socket error from errno and answers SocketFailed.
int failSocketCall();

// The event binding (SocketEvents.cpp) learns what the calls do to a bound socket: a receive
// re-enables read events, a send that would block re-enables write events, a connect starts the
// connect event.
void noteReceive(net::Socket socket);
void noteSendWouldBlock(net::Socket socket);
void noteConnectStarted(net::Socket socket);
void noteConnectFailed(net::Socket socket, std::uint32_t error);
// Whether a connection of the socket was made once.
bool connectionWasMade(net::Socket socket);
// The outcome of a connect that the binding saw fail (0 when none), kept because reading it
// from the socket clears it.
std::uint32_t failedConnectError(net::Socket socket);
// Drops the binding before the descriptor is closed, once the binding's thread no longer polls
// it.
void forgetSocket(net::Socket socket);

} // namespace vx::os::linux_backend
