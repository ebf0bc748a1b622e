#pragma once
// The control channel of a network tablet: requests and replies as atoms, each reply awaited up
// to two seconds. A late reply is never taken for the next request's answer: what is waiting
// before a request is sent is dropped. Used by the thread that drives the tablet.

#include "core/legacy/network/TabletChannels.h"
#include "core/platform/net/TcpByteStreamAtomStream.h"
#include "core/sys/logger/Logged.h"

#include <memory>

namespace vx::nazo {

class ByteStreamControlConn : public ControlConn, public virtual sys::Logger::Logged {
public:
    static constexpr std::uint32_t ReplyTimeoutMs = 2000;

    // Sends the status request; ErrorCodeException 8 unless the tablet answers with its 30-byte
    // descriptor.
    explicit ByteStreamControlConn(std::unique_ptr<sys::TcpByteStream> stream);

    void capabilities(NazoCapabilities& capabilities) override;
    // ErrorCodeException 3 for a missing or empty request or reply buffer.
    std::size_t transact(const std::uint8_t* request, std::size_t requestLength,
                         std::uint8_t* reply, std::size_t replyCapacity) override;
    // ErrorCodeException 7 unless the tablet reports itself ready.
    std::size_t checkStatus() override;

    std::uint16_t protocolVersion() const { return protocolVersion_; }

private:
    void dropLateReplies();

    sys::TcpByteStreamAtomStream stream_;
    std::uint16_t protocolVersion_ = 0;
};

} // namespace vx::nazo
