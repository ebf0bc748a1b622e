/*
 * Answers a host's DFU requests over two named pipes: a packet read from the OUT pipe goes to the
 * adapter, and the adapter's reply is written to the IN pipe. The constructor makes the pipes and
 * starts the thread; from then on run() alone uses and replaces them, so they need no lock. Each
 * round remakes the pipes of an ended connection, serves the packets waiting and then sleeps until
 * stop, new data or the end of the poll period.
 */
#include "tools/nazosim/DfuPipeSimulator.h"

#include "core/sys/threads/ISecurableObject.h"
#include "core/sys/threads/WaitableSet.h"

#include <exception>

namespace vx::nazosim {

namespace dfu_pipe_simulator {
constexpr const char* Suffixes[2] = {"_CONTROL_OUT_DFU", "_CONTROL_IN_DFU"};
constexpr std::uint32_t BufferSize = 65536;
constexpr std::uint32_t PollMicroseconds = 20000;
} // namespace dfu_pipe_simulator

DfuPipeSimulator::DfuPipeSimulator(DfuAdapter& adapter, const std::string& name)
    : sys::Logger::Logged("DfuPipeSimulator", name), adapter_(adapter), name_(name) {
    if (!createPipes())
        return;
    listening_ = true;
    if (!start()) {
        VX_LOG(sys::Logger::Error) << "the serving thread did not start";
        listening_ = false;
    }
}

bool DfuPipeSimulator::createPipes() {
    try {
        // Both old servers go before a new one is made, as the new ones take the same names.
        for (auto& pipe : pipes_)
            pipe.reset();
        for (int i = 0; i < 2; ++i)
            pipes_[i] = std::make_unique<sys::IpcPipeServer>(
                name_ + dfu_pipe_simulator::Suffixes[i], dfu_pipe_simulator::BufferSize, nullptr,
                true, sys::AccessAll);
        return true;
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Error)
            << "cannot create the pipes of " << name_ << ": " << error.what();
        return false;
    }
}

DfuPipeSimulator::~DfuPipeSimulator() {
    // The thread uses this class's members, so it has to end before they are destroyed; the base
    // destructor would run too late for that.
    stop();
}

void DfuPipeSimulator::stop() {
    stop_.raise();
    join(sys::WaitForever);
}

void DfuPipeSimulator::run() {
    std::vector<std::uint8_t> packet;
    while (!stop_.wait(0)) {
        // A host that let go of the adapter comes back through pipes of its own: the pipes of
        // a connection that ended are made anew.
        const bool ended = !pipes_[0] || !pipes_[1] ||
                           pipes_[0]->getState() == sys::PipeState::Disconnected ||
                           pipes_[1]->getState() == sys::PipeState::Disconnected;
        // A creation that failed part way leaves a null pointer, which counts as ended: it is
        // tried again after 20 ms, and serve() is not reached with a missing pipe.
        if (ended && !createPipes()) {
            stop_.wait(dfu_pipe_simulator::PollMicroseconds);
            continue;
        }
        serve(packet);
        // New connections are looked for at the next round.
        sys::WaitableSet wake;
        wake.add(stop_);
        wake.add(pipes_[0]->getReadWaitable());
        wake.waitForAny(dfu_pipe_simulator::PollMicroseconds);
    }
}

void DfuPipeSimulator::serve(std::vector<std::uint8_t>& packet) {
    try {
        for (auto& pipe : pipes_)
            if (pipe->getState() == sys::PipeState::Listening)
                pipe->connect(0, true);
        while (pipes_[0]->getState() == sys::PipeState::Connected && pipes_[0]->receive(packet)) {
            served_ = true;
            const std::vector<std::uint8_t> reply = adapter_.answer(packet.data(), packet.size());
            // The adapter has already acted on the request, so a lost answer is only logged and
            // the loop goes on.
            if (pipes_[1]->getState() != sys::PipeState::Connected || !pipes_[1]->send(reply))
                VX_LOG(sys::Logger::Warn) << "an answer for the host dropped";
        }
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Warn) << "the host's pipes failed: " << error.what();
    }
}

} // namespace vx::nazosim
