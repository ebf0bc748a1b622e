#pragma once
// The simulated handle over TCP: the simulator name "VX_TCP_NAZOSIM_" host "_" offset gives
// bulk IN at 50100 + offset (atoms), bulk OUT at 50200 + offset and control at 50300 + offset
// (50400 in DFU mode, which opens no bulk connections).

#include "core/platform/usb/simulators/IpcBackedUsbHandleImpl.h"

#include <memory>
#include <string>

namespace vx::sys::usb {

class TcpBackedUsbHandleImpl : public IpcBackedUsbHandleImpl {
public:
    static constexpr std::uint32_t ReadBytes = 65536;

    // A connection that cannot be made is logged and left absent: its transfers fail.
    TcpBackedUsbHandleImpl(std::shared_ptr<Handle> inner, const std::string& name, bool dfu,
                           ISimulatorChannelFactory& channels);

    bool sendControl(const Message& message, std::uint32_t timeoutMilliseconds) override;
    bool sendBulk(const Message& message, std::uint32_t timeoutMilliseconds) override;
    Message receiveControl(std::int32_t timeoutMilliseconds) override;
    Message receiveBulk(std::int32_t timeoutMilliseconds) override;
    IWaitable* bulkInWaitable() override;

private:
    std::unique_ptr<IByteStreamChannel> open(ISimulatorChannelFactory& channels,
                                             std::int32_t basePort, bool atoms);
    bool send(IByteStreamChannel* stream, const Message& message, std::uint32_t timeout);
    Message receive(IByteStreamChannel* stream, std::int32_t timeoutMilliseconds);

    std::string name_;
    std::string host_;
    std::unique_ptr<IByteStreamChannel> bulkOut_;
    std::unique_ptr<IByteStreamChannel> bulkIn_;
    std::unique_ptr<IByteStreamChannel> control_;
};

} // namespace vx::sys::usb
