/*
 * Moves a simulated device's transfers over one-way packet pipes. The constructor opens the pipes
 * and tries to connect them; the public transfers then pass the right pipe to send or receive,
 * which call connected again first, so a pipe that missed its first connection gets another
 * chance. Exceptions raised by a channel during a transfer become false or an empty message. In
 * DFU mode the bulk members stay null, so bulk sends fail, bulk receives are empty and there is no
 * waitable.
 */
#include "core/platform/usb/simulators/PipeBackedUsbHandleImpl.h"

#include "core/platform/usb/simulators/SimulatorNames.h"
#include "core/sys/assert/Assert.h"

#include <exception>

namespace vx::sys::usb {

PipeBackedUsbHandleImpl::PipeBackedUsbHandleImpl(std::shared_ptr<Handle> inner,
                                                 const std::string& name, bool dfu,
                                                 ISimulatorChannelFactory& channels)
    : IpcBackedUsbHandleImpl("PipeBackedUsbHandleImpl", std::move(inner)) {
    // The name begins with the pipe marker (the handle is chosen by it), so names are there.
    const SimulatorPipeNames names = simulatorPipeNames(name, dfu).value_or(SimulatorPipeNames{});
    // A device opened for firmware download has no bulk pipes.
    std::vector<IPacketChannel*> connecting;
    if (!dfu) {
        bulkOut_ = channels.openPipe(names.bulkOut);
        bulkIn_ = channels.openPipe(names.bulkIn);
        connecting = {bulkOut_.get(), bulkIn_.get()};
    }
    controlOut_ = channels.openPipe(names.controlOut);
    controlIn_ = channels.openPipe(names.controlIn);
    connecting.push_back(controlOut_.get());
    connecting.push_back(controlIn_.get());
    // The waits run one after another: with no simulator running, four pipes can hold the
    // constructor for 4 x 30 s = 120 s, and the two of DFU mode for 60 s.
    for (IPacketChannel* channel : connecting) {
        if (!connected(*channel, ConnectMilliseconds))
            VX_LOG(Logger::Error) << "a pipe of the simulator " << name << " did not connect";
    }
}

PipeBackedUsbHandleImpl::~PipeBackedUsbHandleImpl() {
    // The channels close in the reverse of their opening order, whatever order the members are
    // declared in.
    controlIn_.reset();
    controlOut_.reset();
    bulkIn_.reset();
    bulkOut_.reset();
}

bool PipeBackedUsbHandleImpl::connected(IPacketChannel& channel,
                                        std::uint32_t timeoutMilliseconds) {
    if (!channel.isConnected())
        channel.connect(timeoutMilliseconds);
    // Asks the channel again instead of using connect's result, which is also false for a channel
    // that was connected already.
    return channel.isConnected();
}

bool PipeBackedUsbHandleImpl::send(IPacketChannel& channel, const Message& message) {
    try {
        return connected(channel, UseMilliseconds) && channel.writePacket(message);
    } catch (const std::exception& error) {
        VX_LOG(Logger::Error) << "sending to the simulator failed: " << error.what();
        return false;
    }
}

Message PipeBackedUsbHandleImpl::receive(IPacketChannel& channel,
                                         std::int32_t timeoutMilliseconds) {
    if (timeoutMilliseconds < 0) {
        VX_ASSERT_FAILED("a receive has a time-out of 0 or more");
        timeoutMilliseconds = 0;
    }
    try {
        // This wait comes on top of the caller's time-out: with a time-out of 0 and no connection,
        // the call can still take about 1000 ms.
        if (!connected(channel, UseMilliseconds))
            return {};
        // readPacket does not wait, so an empty message means no packet yet, and the waiting is
        // left to retryRead.
        return retryRead(timeoutMilliseconds, [&channel] {
            Message packet;
            return channel.readPacket(packet) ? packet : Message{};
        });
    } catch (const std::exception& error) {
        VX_LOG(Logger::Debug) << "receiving from the simulator failed: " << error.what();
        return {};
    }
}

// The time-out is not used: send waits up to UseMilliseconds for a connection, then writes.
bool PipeBackedUsbHandleImpl::sendControl(const Message& message, std::uint32_t) {
    return send(*controlOut_, message);
}

bool PipeBackedUsbHandleImpl::sendBulk(const Message& message, std::uint32_t) {
    return bulkOut_ != nullptr && send(*bulkOut_, message);
}

Message PipeBackedUsbHandleImpl::receiveControl(std::int32_t timeoutMilliseconds) {
    return receive(*controlIn_, timeoutMilliseconds);
}

Message PipeBackedUsbHandleImpl::receiveBulk(std::int32_t timeoutMilliseconds) {
    return bulkIn_ != nullptr ? receive(*bulkIn_, timeoutMilliseconds) : Message{};
}

IWaitable* PipeBackedUsbHandleImpl::bulkInWaitable() {
    if (bulkIn_ == nullptr)
        return nullptr;
    // Can block for up to 30 s on an unconnected pipe. The waitable is returned whatever the
    // outcome, and it belongs to the channel.
    connected(*bulkIn_, ConnectMilliseconds);
    return bulkIn_->receiveWaitable();
}

} // namespace vx::sys::usb
