/*
 * Plays an adapter to a host over four named pipes, served by one thread. What the host writes to
 * bulk OUT goes into the packet link, and the link's packets go back on bulk IN, while control
 * requests are answered here without reaching the link. The thread starts only once all four pipes
 * exist. One lock covers each serving round and the work given to withLink, so the two never use
 * the link at the same time.
 */
#include "tools/nazosim/PipeSimulator.h"

#include "core/sys/threads/ISecurableObject.h"
#include "core/sys/threads/WaitableSet.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace vx::nazosim {

namespace pipe_simulator {
constexpr const char* Suffixes[4] = {"_BULK_OUT", "_BULK_IN", "_CONTROL_OUT", "_CONTROL_IN"};
constexpr std::uint32_t BufferSize = 65536;
constexpr std::uint32_t PollMicroseconds = 20000;
} // namespace pipe_simulator

PipeSimulator::PipeSimulator(Adapter& adapter, const std::string& name)
    : sys::Logger::Logged("PipeSimulator", name),
      link_(adapter, [this](std::vector<std::uint8_t> packet) { send(*pipes_[1], packet); }) {
    try {
        // A pipe that cannot be made throws, which leaves listening_ false and the thread
        // unstarted.
        for (int i = 0; i < 4; ++i)
            pipes_[i] = std::make_unique<sys::IpcPipeServer>(name + pipe_simulator::Suffixes[i],
                                                             pipe_simulator::BufferSize, nullptr,
                                                             true, sys::AccessAll);
        listening_ = true;
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Error) << "cannot create the pipes of " << name << ": " << error.what();
        return;
    }
    if (!start())
        VX_LOG(sys::Logger::Error) << "the serving thread did not start";
}

PipeSimulator::~PipeSimulator() {
    stop();
}

void PipeSimulator::stop() {
    // Raised before the join, which waits without limit: the loop in run goes on until it sees
    // this flag.
    stop_.raise();
    join(sys::WaitForever);
}

// Failures are logged and not passed on, so an absent host costs the packet but not the serving
// thread.
void PipeSimulator::send(sys::IpcPipeServer& pipe, const std::vector<std::uint8_t>& packet) {
    try {
        if (pipe.getState() != sys::PipeState::Connected || !pipe.send(packet))
            VX_LOG(sys::Logger::Warn) << packet.size() << " bytes for the host dropped";
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Warn) << "sending to the host failed: " << error.what();
    }
}

void PipeSimulator::run() {
    std::vector<std::uint8_t> packet;
    sys::WaitableSet wake;
    wake.add(stop_);
    wake.add(pipes_[0]->getReadWaitable());
    wake.add(pipes_[2]->getReadWaitable());
    while (!stop_.wait(0)) {
        {
            std::lock_guard guard(lock_);
            serve(packet);
        }
        // New connections are looked for at the next round.
        wake.waitForAny(pipe_simulator::PollMicroseconds);
    }
}

void PipeSimulator::serve(std::vector<std::uint8_t>& packet) {
    try {
        for (auto& pipe : pipes_)
            if (pipe->getState() == sys::PipeState::Listening)
                pipe->connect(0, true);
        while (pipes_[0]->getState() == sys::PipeState::Connected && pipes_[0]->receive(packet))
            link_.receive(packet.data(), packet.size());
        while (pipes_[2]->getState() == sys::PipeState::Connected && pipes_[2]->receive(packet)) {
            // Too short for the 8-byte request head, so it gets no reply.
            if (packet.size() < 8)
                continue;
            // Every request succeeds with the bytes it carried (zeros for a read).
            const std::size_t length =
                std::min<std::size_t>(packet[6] | (packet[7] << 8), packet.size() - 8);
            // The reply is a 4-byte head with the length in its first two bytes, low byte first,
            // then the data. A write of 12 bytes whose bytes 6 and 7 are 04 00 gives length 4 and
            // an 8-byte reply.
            std::vector<std::uint8_t> reply(4 + length, 0);
            reply[0] = static_cast<std::uint8_t>(length);
            reply[1] = static_cast<std::uint8_t>(length >> 8);
            if ((packet[0] & 0x80) == 0)
                std::memcpy(reply.data() + 4, packet.data() + 8, length);
            send(*pipes_[3], reply);
        }
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Warn) << "the host's pipes failed: " << error.what();
    }
}

} // namespace vx::nazosim
