/*
 * Passes the pipe operations on to the platform implementation in impl_. connect, receive, send
 * and peek run through forward, which copies the implementation's state into this object
 * afterwards, so the two agree even when the operation raised.
 */
#include "core/platform/pipe/IpcPipe.h"

#include "core/platform/pipe/PipeImpl.h"

namespace vx::sys {

IpcPipe::IpcPipe(const std::string& identity, const std::string& context, std::string name)
    : Logger::Logged(identity, context), name_(std::move(name)) {}

IpcPipe::~IpcPipe() = default;

void IpcPipe::adoptState() {
    // Without an implementation there is nothing to take over, and the present state stays.
    if (!impl_)
        return;
    const PipeState::Enum state = impl_->getState();
    if (state != getState())
        VX_LOG(Logger::Verbose) << "state " << PipeState::name(getState()) << " -> "
                                << PipeState::name(state);
    setState(state);
}

bool IpcPipe::connect(std::uint32_t timeoutMilliseconds, bool quiet) {
    return forward([&] { return impl_->connect(timeoutMilliseconds, quiet); });
}

bool IpcPipe::receive(std::vector<std::uint8_t>& packet) {
    return forward([&] { return impl_->receive(packet); });
}

bool IpcPipe::send(const std::vector<std::uint8_t>& packet) {
    return forward([&] { return impl_->send(packet); });
}

bool IpcPipe::peek(std::vector<std::uint8_t>& packet) {
    return forward([&] { return impl_->peek(packet); });
}

// Bypasses forward, as does setAccess, so neither call updates this object's state.
IWaitable& IpcPipe::getReadWaitable() {
    return impl_->getReadWaitable();
}

bool IpcPipe::setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) {
    return impl_->setAccess(sid, allow, kind);
}

} // namespace vx::sys
