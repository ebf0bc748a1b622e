#pragma once
// The input stream of the direct USB path: one 4096-byte bulk read is always pending on the IN
// endpoint, and the payload of each DATA packet of the stream's session and sequence is handed
// out, over one or more reads. A hard read failure is final: it is raised once as a
// UsbErrorEvent and answered to every later read.

#include "core/platform/usb/async/AsyncContext.h"
#include "core/platform/usb/async/AsyncWriter.h"
#include "core/platform/usb/handles/Handle.h"
#include "core/sys/logger/Logged.h"
#include "core/transport/Packet.h"
#include "core/transport/StreamPolicies.h"
#include "core/transport/Streams.h"
#include "core/transport/UsbErrorEventForwarder.h"

#include <array>
#include <memory>

namespace vx::nazo::vx3::transport {

class DirectUsbInStream : public InStream,
                          public sys::EventTemplate<sys::usb::UsbErrorEvent>::Source,
                          public sys::Logger::Logged {
public:
    static constexpr std::uint32_t ReadSize = 4096;

    // Announces the stream with a TRANS packet (sequence 1, flag 0x8) on the writer. Writer and
    // handle are not owned and must outlive the stream; the forwarder is shared, so that the
    // stream may outlive every transport that held it.
    DirectUsbInStream(sys::usb::AsyncWriter* writer, sys::usb::Handle& handle,
                      std::uint8_t inEndpoint, std::uint8_t streamId,
                      std::shared_ptr<UsbErrorEventForwarder> errorForwarder,
                      std::unique_ptr<SessionIdPolicy> sessionPolicy);
    ~DirectUsbInStream() override;

    std::int32_t read(std::uint8_t* buffer, std::uint64_t maximum) override;
    bool packetContinues() const override { return readPosition_ != packetEnd_; }
    sys::IWaitable* dataWaitable() override;
    bool failed() const override { return error_ != 0; }

private:
    void sendInTrans(std::uint16_t flags);
    std::int32_t fetchPacket();
    // A new read; a refused one is a read failure.
    void rearm();
    std::int32_t fail(std::int32_t status);

    std::shared_ptr<UsbErrorEventForwarder> errorForwarder_;
    sys::usb::AsyncWriter* writer_;
    std::shared_ptr<sys::usb::AsyncContext> context_;
    std::uint8_t streamId_;
    SessionSeq sessionSeq_;
    std::uint32_t readPosition_ = 0;
    std::uint32_t packetEnd_ = 0;
    std::array<std::uint8_t, ReadSize> buffer_{};
    std::int32_t error_ = 0;
};

} // namespace vx::nazo::vx3::transport
