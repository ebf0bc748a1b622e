/*
 * Connects to a server's pipe by waiting for its name to appear, opening it and starting the first
 * read. ClientImpl does the work on top of the shared packet code, while IpcPipeClient owns it and
 * mirrors its state. An attempt that finds no pipe leaves "NotConnected", so connect may be called
 * again.
 */
#include "core/platform/pipe/IpcPipeClient.h"

#include "core/platform/pipe/PipeImpl.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vx::sys {

namespace {

// Sleep between two waits for a pipe that does not exist yet.
constexpr std::uint32_t RetryMilliseconds = 100;

class ClientImpl : public IpcPipe::PipeImpl {
public:
    // The maximum size of 0 switches off the message size check in nextMessage.
    ClientImpl(const std::string& name, const std::string& context)
        : Logger::Logged("IpcPipeClientImpl", context), PipeImpl(name, 0) {}

    bool isConsistent() const override {
        switch (getState()) {
        case PipeState::NotConnected:
        case PipeState::Disconnected:
            return !pipe_.isOpen();
        case PipeState::Connected:
            return pipe_.isOpen();
        default:
            return true;
        }
    }

    bool connect(std::uint32_t timeoutMilliseconds, bool quiet) override {
        checkConsistency();
        if (getState() != PipeState::NotConnected)
            return false;
        std::uint32_t left = timeoutMilliseconds;
        while (!os::pipe::waitForPipe(fullName_, left)) {
            const std::uint32_t error = os::lastError();
            // Only a missing pipe is retried; another error ends the attempt. With 250 ms the
            // pauses are 100, 100 and 50, followed by a last try with 0 left.
            if (left != 0 && error == os::ErrorFileNotFound) {
                // Unsigned: a time-out of -1 never runs out.
                const std::uint32_t pause = std::min(left, RetryMilliseconds);
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                left -= pause;
                continue;
            }
            if (!quiet)
                VX_LOG(Logger::Error)
                    << "no pipe " << fullName_ << ": " << describeSystemError(error);
            return false;
        }
        int result = 0;
        std::uint32_t error = 0;
        // The wait reserves nothing: another client can take the pipe first, so opening may still
        // fail.
        pipe_.openClient(fullName_, result, error);
        if (result == 0) {
            if (!quiet)
                VX_LOG(Logger::Error)
                    << "cannot open " << fullName_ << ": " << describeSystemError(error);
            return false;
        }
        changeState(PipeState::Connected);
        startReading();
        return true;
    }
};

} // namespace

IpcPipeClient::IpcPipeClient(const std::string& name, const std::string& context)
    : Logger::Logged("IpcPipeClient", context), IpcPipe("IpcPipeClient", context, name) {
    impl_ = std::make_unique<ClientImpl>(name, context);
    adoptState();
}

IpcPipeClient::~IpcPipeClient() {
    // Takes over the last state while the implementation still exists; the reset then closes the
    // pipe.
    adoptState();
    impl_.reset();
}

} // namespace vx::sys
