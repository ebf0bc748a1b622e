#pragma once
// The TCP connections of a network tablet: each is opened with a blocking connect, with
// keep-alive and no-delay on and linger off, and carries atoms. Used by one thread at a time.

#include "core/platform/net/TcpByteStreamAtomStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::nazo::tablet {

// Throws what the connection throws when it cannot be made.
std::unique_ptr<sys::TcpByteStream> openTcp(const std::string& host, std::uint16_t port);
std::unique_ptr<sys::TcpByteStreamAtomStream> openAtoms(const std::string& host,
                                                        std::uint16_t port);

// One whole atom within the stream's time-out: its length, or AtomStream::NoAtomYet when none
// came in time or the connection is gone.
int receiveAtom(sys::TcpByteStreamAtomStream& stream, void* buffer, std::uint32_t size);
// True when the whole atom went out; a socket failure is logged and answers false.
bool sendAtom(sys::TcpByteStreamAtomStream& stream, const void* data, std::uint32_t size);

} // namespace vx::nazo::tablet
