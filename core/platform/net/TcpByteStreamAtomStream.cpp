/*
 * Builds the atom stream on top of a newly created TCP stream and hands it the ownership.
 */
#include "core/platform/net/TcpByteStreamAtomStream.h"

namespace vx::sys {

std::unique_ptr<TcpByteStreamAtomStream>
TcpByteStreamAtomStream::create(const std::string& host, std::uint16_t port, bool connectedAtOnce) {
    std::unique_ptr<TcpByteStream> tcp = TcpByteStream::create(host, port, connectedAtOnce);
    if (!tcp)
        return nullptr;
    return std::make_unique<TcpByteStreamAtomStream>(std::move(tcp));
}

TcpByteStreamAtomStream::TcpByteStreamAtomStream(std::unique_ptr<TcpByteStream> tcp)
    : tcp_(tcp.get()), atoms_(std::move(tcp)) {}

} // namespace vx::sys
