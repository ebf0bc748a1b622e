/*
 * Adapts the platform's pipe client and TCP streams to the channel interfaces that simulated
 * handles use. installSystemSimulatorChannels makes one factory available to the process; openPipe
 * then returns a client that still has to be connected, while openTcp returns a stream that is
 * connected already or throws. The adapters even out the differences between transports: an
 * unconnected pipe moves nothing, and a stream write finishes the whole message or throws.
 */
#include "core/platform/usb/simulators/SystemSimulatorChannels.h"

#include "core/platform/net/Stream.h"
#include "core/platform/net/TcpByteStreamAtomStream.h"
#include "core/platform/pipe/IpcPipeClient.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace vx::sys::usb {

namespace system_simulator_channels {

// How long a write may wait for the simulator to take all of its bytes.
constexpr std::chrono::milliseconds WriteLimit{5000};

// Owns one pipe client and asks it for its state at each call, so no connection flag of its own
// can go stale.
class PipeChannel : public IPacketChannel {
public:
    explicit PipeChannel(const std::string& name) : pipe_(name, "simulator") {}

    bool connect(std::uint32_t timeoutMilliseconds) override {
        // A connected pipe is left alone. The false means that this call made no connection, not
        // that there is none.
        if (isConnected())
            return false;
        return pipe_.connect(timeoutMilliseconds, false);
    }
    bool isConnected() const override { return pipe_.getState() == PipeState::Connected; }
    // The pipe takes reads and writes only once connected; before, there is nothing to move.
    bool readPacket(Message& packet) override { return isConnected() && pipe_.receive(packet); }
    bool writePacket(const Message& packet) override { return isConnected() && pipe_.send(packet); }
    IWaitable* receiveWaitable() override { return &pipe_.getReadWaitable(); }

private:
    IpcPipeClient pipe_;
};

class StreamChannel : public IByteStreamChannel {
public:
    // Takes ownership of the stream and uses it at once, so it must not be null; openTcp checks
    // that first.
    StreamChannel(std::unique_ptr<TcpByteStream> stream, bool atoms)
        : stream_(std::move(stream)), atoms_(atoms) {
        stream_->setNoDelay(true);
        stream_->setKeepAlive(true);
        stream_->setLinger(0);
        stream_->setTimeout(0);
    }

    bool isConnected() const override { return stream_->getConnectionState() == Connected; }
    void setTimeout(std::uint32_t milliseconds) override { stream_->setTimeout(milliseconds); }
    std::int32_t read(void* buffer, std::uint32_t size) override {
        const int count = stream_->read(buffer, size);
        // Turns the atom stream's special answer into the interface's "nothing there". Other
        // results, negative ones included, pass through unchanged.
        if (atoms_ && count == AtomStream::NoAtomYet)
            return 0;
        return count;
    }
    // The stream may take the bytes in parts (a byte stream) or answer 0 while it cannot take an
    // atom now; either way the whole message goes out or the write fails.
    void write(const void* data, std::uint32_t size) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::uint32_t written = 0;
        const auto deadline = std::chrono::steady_clock::now() + WriteLimit;
        do {
            // Continues after the bytes already taken: if 4 of 10 went out, the next call offers
            // the 6 from offset 4.
            const int count = stream_->write(bytes + written, size - written);
            if (count < 0)
                throw std::runtime_error("the simulator stream refused the write");
            // An atom goes out whole or not at all, so a positive count ends the write without
            // being compared with the size.
            if (atoms_ && count > 0)
                return;
            written += static_cast<std::uint32_t>(count);
            // Also ends an empty write, where 0 bytes taken is already everything.
            if (written == size)
                return;
            // The deadline is looked at only when nothing was taken; the 1 ms sleep keeps the wait
            // from spinning.
            if (count == 0) {
                if (std::chrono::steady_clock::now() >= deadline)
                    throw std::runtime_error("the simulator did not take the bytes in time");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } while (true);
    }
    IWaitable* waitable() override { return &stream_->getWaitable(); }

private:
    std::unique_ptr<TcpByteStream> stream_;
    bool atoms_;
};

} // namespace system_simulator_channels

std::unique_ptr<IPacketChannel> SystemSimulatorChannels::openPipe(const std::string& name) {
    return std::make_unique<system_simulator_channels::PipeChannel>(name);
}

std::unique_ptr<IByteStreamChannel>
SystemSimulatorChannels::openTcp(const std::string& host, std::uint16_t port, bool atoms) {
    std::unique_ptr<TcpByteStream> stream;
    if (atoms)
        stream = TcpByteStreamAtomStream::create(host, port, true);
    else
        stream = TcpByteStream::create(host, port, true);
    // Turns a null stream into an exception, so callers have one kind of failure to handle.
    if (!stream)
        throw std::runtime_error("no stream to the simulator");
    return std::make_unique<system_simulator_channels::StreamChannel>(std::move(stream), atoms);
}

void installSystemSimulatorChannels() {
    // A static object lives until the process ends, which meets the rule that an installed factory
    // stays alive. A second call installs the same object again.
    static SystemSimulatorChannels channels;
    setSimulatorChannelFactory(&channels);
}

} // namespace vx::sys::usb
