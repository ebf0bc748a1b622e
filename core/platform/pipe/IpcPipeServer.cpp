/*
 * Creates a named pipe, listens for one client and turns the finished connection into a reading
 * one. Construction already starts the listening; the client's arrival raises the connect flag,
 * and finishConnectToClient then collects the result. A caller may wait on that flag itself or let
 * connect do both steps. IpcPipeServer owns the ServerImpl that does this and mirrors its state
 * after the forwarded calls.
 */
#include "core/platform/pipe/IpcPipeServer.h"

#include "core/platform/pipe/PipeImpl.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

namespace vx::sys {

class IpcPipeServer::ServerImpl : public IpcPipe::PipeImpl {
public:
    ServerImpl(const std::string& name, std::uint32_t bufferSize)
        : Logger::Logged("IpcPipeServerImpl", name), PipeImpl(name, bufferSize) {
        if (bufferSize == 0)
            VX_ASSERT_FAILED("bufferSize != 0");
        int result = 0;
        std::uint32_t error = 0;
        pipe_.createServer({fullName_, bufferSize}, result, error);
        if (!pipe_.isOpen()) {
            VX_LOG(Logger::Error) << "cannot create " << fullName_ << ": "
                                  << describeSystemError(error);
            throw SystemMessageException(PipeFailure, error);
        }
        changeState(PipeState::Listening);
        // The client opened the pipe before the listening began, so no connection is pending and
        // reading starts at once. A pending result is the usual case and leaves "Listening";
        // anything else closes the pipe and throws.
        if (error == os::ErrorPipeConnected) {
            startReading();
            changeState(PipeState::Connected);
        } else if (error != os::ErrorIoPending) {
            failWith("cannot listen", error);
        }
    }

    // Unlike a client, a server already holds an open pipe while it has no client.
    bool isConsistent() const override {
        switch (getState()) {
        case PipeState::NotCreated:
        case PipeState::Disconnected:
            return !pipe_.isOpen();
        case PipeState::NotConnected:
        case PipeState::Listening:
        case PipeState::Connected:
            return pipe_.isOpen();
        default:
            return true;
        }
    }

    bool connect(std::uint32_t timeoutMilliseconds, bool) override {
        checkConsistency();
        IWaitable& flag = pipe_.getWaitable(win32::Win32Pipe::ConnectResult);
        // Multiplied in 64 bits: 5,000,000 ms are 5,000,000,000 microseconds, more than 32 bits
        // hold. A product that reaches WaitForever becomes an endless wait.
        const std::uint64_t microseconds = std::uint64_t(timeoutMilliseconds) * 1000;
        // Running out of time is no failure: the pipe goes on listening, the answer is false and
        // connect may be called again.
        if (flag.wait(microseconds >= WaitForever ? WaitForever
                                                  : static_cast<std::uint32_t>(microseconds)))
            finishConnectToClient();
        const PipeState::Enum state = getState();
        if (state != PipeState::Listening && state != PipeState::Connected &&
            state != PipeState::Disconnected)
            VX_ASSERT_FAILED("a server is listening, connected or disconnected");
        return state == PipeState::Connected;
    }

    IWaitable& getConnectFlag() {
        checkConsistency();
        const PipeState::Enum state = getState();
        if (state != PipeState::Listening && state != PipeState::Connected) {
            VX_LOG(Logger::Error) << "connect flag asked for in state " << PipeState::name(state);
            misuse("getConnectFlag called with bad state");
        }
        return pipe_.getWaitable(win32::Win32Pipe::ConnectResult);
    }

    void finishConnectToClient() {
        checkConsistency();
        // Tests the flag without waiting. connect has already waited on it by now, so a successful
        // wait must leave the flag raised.
        if (!pipe_.getWaitable(win32::Win32Pipe::ConnectResult).wait(0))
            misuse("client called finishConnectToClient without first waiting, tsk, "
                   "disconnecting.");
        const PipeState::Enum state = getState();
        // Reached when the client came during construction or when the call is repeated; the read
        // is already under way.
        if (state == PipeState::Connected) {
            if (!readPending_)
                VX_ASSERT_FAILED("a connected server has a read pending");
            return;
        }
        if (state != PipeState::Listening) {
            VX_LOG(Logger::Error) << "finishing a connection in state " << PipeState::name(state);
            misuse("finishConnectToClient called with bad state");
        }
        int result = 0;
        std::uint32_t bytes = 0;
        std::uint32_t error = 0;
        pipe_.getResult(win32::Win32Pipe::ConnectResult, result, bytes, error);
        if (result != 0) {
            // Reading starts first, so if that fails the state goes from "Listening" to
            // "Disconnected" without ever showing "Connected".
            startReading();
            changeState(PipeState::Connected);
        } else {
            // A client that failed to connect raises nothing: the pipe closes, connect answers
            // false, and another attempt needs a new object.
            VX_LOG(Logger::Error) << fullName_
                                  << ": the client did not connect: " << describeSystemError(error);
            closePipe();
            changeState(PipeState::Disconnected);
        }
        const PipeState::Enum now = getState();
        if (now != PipeState::Connected && now != PipeState::Disconnected)
            VX_ASSERT_FAILED("a finished connection is connected or disconnected");
    }
};

IpcPipeServer::IpcPipeServer(const std::string& name, std::uint32_t bufferSize,
                             std::unique_ptr<SecurityIdentifier> sid, bool allow,
                             std::uint32_t accessKind)
    : Logger::Logged("IpcPipeServer", name), IpcPipe("IpcPipeServer", name, name) {
    try {
        impl_ = std::make_unique<ServerImpl>(name, bufferSize);
    } catch (...) {
        // Set by hand, because the failed construction left no implementation for adoptState to
        // read.
        setState(PipeState::Disconnected);
        throw;
    }
    adoptState();
    // The access the creator asks for is given at once, not left to a later call.
    if (sid && !impl_->setAccess(*sid, allow, accessKind))
        VX_LOG(Logger::Error) << "the pipe's access list lacks the entry asked for";
}

IpcPipeServer::~IpcPipeServer() {
    adoptState();
    impl_.reset();
}

IpcPipeServer::ServerImpl& IpcPipeServer::server() {
    // The cast holds because the constructor puts nothing but a ServerImpl into impl_.
    return static_cast<ServerImpl&>(*impl_);
}

IWaitable& IpcPipeServer::getConnectFlag() {
    // Travels as a pointer because forward keeps the result in a local variable, which would try
    // to copy a waitable returned by reference.
    return *forward([&]() -> IWaitable* { return &server().getConnectFlag(); });
}

void IpcPipeServer::finishConnectToClient() {
    forward([&] {
        server().finishConnectToClient();
        // A value for forward to store; it cannot hold the result of a void operation.
        return true;
    });
}

} // namespace vx::sys
