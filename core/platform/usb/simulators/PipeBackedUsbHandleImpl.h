#pragma once
// The simulated handle over four named pipes: the simulator name followed by "_BULK_OUT",
// "_BULK_IN", "_CONTROL_OUT" and "_CONTROL_IN" (the control pipes end in "_DFU" in DFU mode).

#include "core/platform/usb/simulators/IpcBackedUsbHandleImpl.h"

#include <memory>
#include <string>

namespace vx::sys::usb {

class PipeBackedUsbHandleImpl : public IpcBackedUsbHandleImpl {
public:
    static constexpr std::uint32_t ConnectMilliseconds = 30000;
    static constexpr std::uint32_t UseMilliseconds = 1000;

    // Connects the bulk pipes (not in DFU mode), then the control pipes, each waiting up to
    // 30 s; a pipe that does not connect leaves the handle usable, its transfers failing.
    PipeBackedUsbHandleImpl(std::shared_ptr<Handle> inner, const std::string& name, bool dfu,
                            ISimulatorChannelFactory& channels);
    ~PipeBackedUsbHandleImpl() override;

    bool sendControl(const Message& message, std::uint32_t timeoutMilliseconds) override;
    bool sendBulk(const Message& message, std::uint32_t timeoutMilliseconds) override;
    Message receiveControl(std::int32_t timeoutMilliseconds) override;
    Message receiveBulk(std::int32_t timeoutMilliseconds) override;
    IWaitable* bulkInWaitable() override;

private:
    bool send(IPacketChannel& channel, const Message& message);
    Message receive(IPacketChannel& channel, std::int32_t timeoutMilliseconds);
    static bool connected(IPacketChannel& channel, std::uint32_t timeoutMilliseconds);

    std::unique_ptr<IPacketChannel> bulkOut_;
    std::unique_ptr<IPacketChannel> bulkIn_;
    std::unique_ptr<IPacketChannel> controlOut_;
    std::unique_ptr<IPacketChannel> controlIn_;
};

} // namespace vx::sys::usb
