/*
 * Carries a simulated device's transfers over TCP streams. The constructor works out the host,
 * then open derives a port for each stream and connects it; a failure is logged and leaves that
 * member null. The public transfers pass their stream to send or receive, which answer false or an
 * empty message when it is null, disconnected or throws. Control uses one stream in both
 * directions, bulk one for each. Streams are opened only in the constructor, so a lost connection
 * stays lost for the life of the handle.
 */
#include "core/platform/usb/simulators/TcpBackedUsbHandleImpl.h"

#include "core/platform/usb/simulators/SimulatorNames.h"
#include "core/sys/assert/Assert.h"

#include <exception>

namespace vx::sys::usb {

TcpBackedUsbHandleImpl::TcpBackedUsbHandleImpl(std::shared_ptr<Handle> inner,
                                               const std::string& name, bool dfu,
                                               ISimulatorChannelFactory& channels)
    : IpcBackedUsbHandleImpl("TcpBackedUsbHandleImpl", std::move(inner)), name_(name),
      host_(getSimulatorHost(name)) {
    VX_LOG(Logger::Debug) << "simulator host " << host_;
    if (!dfu) {
        bulkOut_ = open(channels, BulkOutBasePort, false);
        // Bulk IN is the one stream with atoms: a plain byte stream may split or join messages,
        // while an atom arrives whole, so one read matches one message.
        bulkIn_ = open(channels, BulkInBasePort, true);
    }
    control_ = open(channels, dfu ? DfuControlBasePort : ControlBasePort, false);
}

std::unique_ptr<IByteStreamChannel> TcpBackedUsbHandleImpl::open(ISimulatorChannelFactory& channels,
                                                                 std::int32_t basePort,
                                                                 bool atoms) {
    // The port is the base plus the number in the name: with an offset of 2, bulk IN is 50102 and
    // control 50302.
    const int port = getSimulatorPort(basePort, name_);
    // Both parts are checked before the port is narrowed to 16 bits, where a negative value would
    // turn into a valid-looking port.
    if (port < 0 || host_.empty()) {
        VX_LOG(Logger::Error) << "the simulator name " << name_ << " names no host and port";
        return nullptr;
    }
    try {
        return channels.openTcp(host_, static_cast<std::uint16_t>(port), atoms);
    } catch (const std::exception& error) {
        VX_LOG(Logger::Error) << "no connection to the simulator at " << host_ << ":" << port
                              << ": " << error.what();
        return nullptr;
    }
}

bool TcpBackedUsbHandleImpl::send(IByteStreamChannel* stream, const Message& message,
                                  std::uint32_t timeout) {
    if (stream == nullptr)
        return false;
    try {
        if (!stream->isConnected())
            return false;
        // Set before the write, because the stream was opened with a time-out of 0.
        stream->setTimeout(timeout);
        stream->write(message.data(), static_cast<std::uint32_t>(message.size()));
        return true;
    } catch (const std::exception& error) {
        VX_LOG(Logger::Error) << "sending to the simulator failed: " << error.what();
        return false;
    }
}

Message TcpBackedUsbHandleImpl::receive(IByteStreamChannel* stream,
                                        std::int32_t timeoutMilliseconds) {
    if (timeoutMilliseconds < 0) {
        VX_ASSERT_FAILED("a receive has a time-out of 0 or more");
        timeoutMilliseconds = 0;
    }
    try {
        // A missing stream gives an empty message at once, without using up the caller's time-out.
        if (stream == nullptr || !stream->isConnected())
            return {};
        return retryRead(timeoutMilliseconds, [stream] {
            // Each attempt starts with a full 65536-byte buffer and is cut to what was read: 12
            // bytes give a 12-byte message, and 0 or a negative result an empty one.
            Message bytes(ReadBytes);
            const std::int32_t read = stream->read(bytes.data(), ReadBytes);
            bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
            return bytes;
        });
    } catch (const std::exception& error) {
        VX_LOG(Logger::Debug) << "receiving from the simulator failed: " << error.what();
        return {};
    }
}

bool TcpBackedUsbHandleImpl::sendControl(const Message& message,
                                         std::uint32_t timeoutMilliseconds) {
    return send(control_.get(), message, timeoutMilliseconds);
}

bool TcpBackedUsbHandleImpl::sendBulk(const Message& message, std::uint32_t timeoutMilliseconds) {
    return send(bulkOut_.get(), message, timeoutMilliseconds);
}

Message TcpBackedUsbHandleImpl::receiveControl(std::int32_t timeoutMilliseconds) {
    return receive(control_.get(), timeoutMilliseconds);
}

Message TcpBackedUsbHandleImpl::receiveBulk(std::int32_t timeoutMilliseconds) {
    return receive(bulkIn_.get(), timeoutMilliseconds);
}

IWaitable* TcpBackedUsbHandleImpl::bulkInWaitable() {
    // The channel keeps ownership, so the pointer must not be used after this handle is gone.
    return bulkIn_ ? bulkIn_->waitable() : nullptr;
}

} // namespace vx::sys::usb
