#pragma once
// What client and server pipes share: the Win32 pipe, the reading of whole messages, the
// writing of one message, and the state that the outer connection takes over.

#include "core/platform/pipe/IpcPipe.h"
#include "os/Error.h"

namespace vx::sys {

class IpcPipe::PipeImpl : public StateMachine<PipeState::Enum>, public win32::WinSecurableObject {
public:
    // maximumMessageSize: the largest message expected (0 for none), reported when exceeded.
    PipeImpl(const std::string& name, std::uint32_t maximumMessageSize);
    // Closes the pipe; state "Disconnected".
    ~PipeImpl() override;

    virtual bool isConsistent() const = 0;
    virtual bool connect(std::uint32_t timeoutMilliseconds, bool quiet) = 0;

    bool receive(std::vector<std::uint8_t>& packet);
    bool send(const std::vector<std::uint8_t>& packet);
    bool peek(std::vector<std::uint8_t>& packet);
    IWaitable& getReadWaitable() { return pipe_.getWaitable(win32::Win32Pipe::ReadResult); }

    os::Handle getHandle() const override { return pipe_.handle(); }
    const std::string& fullName() const { return fullName_; }

protected:
    // Logs state changes with the states' names.
    void changeState(PipeState::Enum state);
    // Reports a state that disagrees with the handle; the operation goes on.
    void checkConsistency() const;
    // Logs at ERROR, closes, "Disconnected", then raises SystemMessageException 30.
    [[noreturn]] void failWith(const char* what, std::uint32_t error);
    // Logs at ERROR, closes, "Disconnected", then raises Failure.
    [[noreturn]] void misuse(const std::string& text);
    void closePipe();
    void startReading();

    win32::Win32Pipe pipe_;
    std::string fullName_;
    std::uint32_t lastReadCount_ = 0;
    bool readPending_ = false;
    std::uint32_t maximumMessageSize_;

private:
    // The size of the next message (0 when none is waiting); with a buffer, its first bytes.
    std::uint32_t nextMessage(std::uint8_t* buffer, std::uint32_t length);
};

} // namespace vx::sys
