// Event bindings of sockets (WSAEventSelect and WSAEnumNetworkEvents). One thread per process (a
// DescriptorPoller) polls every bound socket for the events it may still report and sets the
// bound event when one occurs. As with Windows Sockets an event is reported once and then waits
// to be re-enabled: read by the next receive, write by a send that would block, connect and close
// never.

#include "os/Error.h"
#include "os/Event.h"
#include "os/Socket.h"
#include "os/linux/DescriptorPoller.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/SocketErrors.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <vector>

namespace vx::os {

namespace linux_backend {

namespace socketevents {

struct Binding {
    Handle event = nullptr;
    std::uint32_t mask = 0;
    // The events that may be reported now; an event leaves this set when it is reported.
    std::uint32_t enabled = 0;
    std::uint32_t occurred = 0;
    std::uint32_t errors[10] = {};
    bool stream = false;
    // Set by record, cleared by the polling thread once it has set the event.
    bool recorded = false;
};

struct SocketState {
    std::mutex lock;
    std::map<net::Socket, Binding> bindings;
    // Stream sockets whose connect is under way, and the errors of connects that failed.
    std::map<net::Socket, bool> connecting;
    std::map<net::Socket, std::uint32_t> failedConnects;
    // One binding per socket: the poller knows each by its socket.
    DescriptorPoller poller{
        lock, [this](std::vector<DescriptorPoller::Watch>& watches) { watch(watches); },
        [this](const std::vector<DescriptorPoller::Ready>& ready) { raise(ready); }};

    // Never destroyed: the thread may still run while the process ends.
    static SocketState& instance() {
        static SocketState* state = new SocketState;
        return *state;
    }

    void watch(std::vector<DescriptorPoller::Watch>& watches) const;
    void raise(const std::vector<DescriptorPoller::Ready>& ready);
};

constexpr int bitOf(std::uint32_t event) {
    int bit = 0;
    while ((event >> bit) != 1)
        ++bit;
    return bit;
}

short pollEventsOf(const SocketState& state, net::Socket socket, const Binding& binding) {
    if (binding.stream) {
        const auto connect = state.connecting.find(socket);
        if (connect == state.connecting.end())
            return 0; // nothing to report before a connect starts
        if (connect->second)
            return POLLOUT;
    }
    short events = 0;
    if ((binding.enabled & (net::FdRead | net::FdClose)) != 0)
        events |= POLLIN | POLLRDHUP;
    if ((binding.enabled & net::FdWrite) != 0)
        events |= POLLOUT;
    return events;
}

// As on Windows, every recorded event sets the bound event, also when an earlier one of the same
// kind has not been enumerated yet.
void record(Binding& binding, std::uint32_t event, std::uint32_t error) {
    if ((binding.enabled & event) == 0)
        return;
    binding.enabled &= ~event;
    binding.occurred |= event;
    binding.errors[bitOf(event)] = error;
    binding.recorded = true;
}

// What poll reported for one socket, as network events. Caller holds the lock.
void translate(SocketState& state, net::Socket socket, Binding& binding, short revents) {
    const int descriptor = static_cast<int>(socket);
    if (binding.stream) {
        auto connect = state.connecting.find(socket);
        if (connect != state.connecting.end() && connect->second) {
            // A connect call may have taken the socket's error first; it left it here then.
            std::uint32_t wsaError = 0;
            sockaddr_storage peer{};
            socklen_t peerLength = sizeof peer;
            if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length);
                const auto failed = state.failedConnects.find(socket);
                wsaError = error != 0                             ? wsaErrorOf(error)
                           : failed != state.failedConnects.end() ? failed->second
                                                                  : net::WsaENotConn;
            }
            connect->second = false;
            record(binding, net::FdConnect, wsaError);
            if (wsaError != 0) {
                // Reading the error cleared it; the next connect call answers it.
                state.failedConnects[socket] = wsaError;
                state.connecting.erase(connect);
                binding.enabled = 0;
            }
            return;
        }
    }
    if ((revents & (POLLIN | POLLERR)) != 0) {
        int waiting = 0;
        const bool hasData = ::ioctl(descriptor, FIONREAD, &waiting) == 0 && waiting > 0;
        // Data came, even when a receive took it meanwhile; only the end of the stream alone
        // is no read event.
        if (!binding.stream || hasData || (revents & (POLLERR | POLLRDHUP)) != POLLRDHUP)
            record(binding, net::FdRead, 0);
    }
    if (binding.stream && (revents & (POLLRDHUP | POLLHUP)) != 0)
        record(binding, net::FdClose, 0);
    if ((revents & POLLOUT) != 0)
        record(binding, net::FdWrite, 0);
}

// The sockets with an event left to report; one with none is not polled.
void SocketState::watch(std::vector<DescriptorPoller::Watch>& watches) const {
    for (const auto& [socket, binding] : bindings) {
        const short events = pollEventsOf(*this, socket, binding);
        if (events != 0)
            watches.push_back({static_cast<int>(socket), events, socket});
    }
}

void SocketState::raise(const std::vector<DescriptorPoller::Ready>& ready) {
    std::vector<Handle> raised;
    for (const DescriptorPoller::Ready& one : ready) {
        const net::Socket socket = one.key;
        const auto found = bindings.find(socket);
        if (found == bindings.end())
            continue;
        found->second.recorded = false;
        translate(*this, socket, found->second, one.revents);
        if (found->second.recorded)
            raised.push_back(found->second.event);
    }
    // The events are set under the lock: a binding removed meanwhile cannot have its event
    // closed before this.
    for (const Handle event : raised)
        setEvent(event);
}

} // namespace socketevents

void noteReceive(net::Socket socket) {
    auto& state = socketevents::SocketState::instance();
    std::lock_guard guard(state.lock);
    const auto found = state.bindings.find(socket);
    if (found == state.bindings.end() || (found->second.mask & net::FdRead) == 0 ||
        (found->second.enabled & net::FdRead) != 0)
        return;
    found->second.enabled |= net::FdRead;
    state.poller.wake();
}

void noteSendWouldBlock(net::Socket socket) {
    auto& state = socketevents::SocketState::instance();
    std::lock_guard guard(state.lock);
    const auto found = state.bindings.find(socket);
    if (found == state.bindings.end() || (found->second.mask & net::FdWrite) == 0)
        return;
    found->second.enabled |= net::FdWrite;
    state.poller.wake();
}

void noteConnectStarted(net::Socket socket) {
    auto& state = socketevents::SocketState::instance();
    std::lock_guard guard(state.lock);
    state.connecting[socket] = true;
    state.poller.wake();
}

void noteConnectFailed(net::Socket socket, std::uint32_t error) {
    auto& state = socketevents::SocketState::instance();
    std::lock_guard guard(state.lock);
    const auto connect = state.connecting.find(socket);
    if (connect == state.connecting.end())
        return;
    state.failedConnects[socket] = error;
    state.poller.wake();
}

bool connectionWasMade(net::Socket socket) {
    auto& state = socketevents::SocketState::instance();
    std::lock_guard guard(state.lock);
    const auto connect = state.connecting.find(socket);
    return connect != state.connecting.end() && !connect->second &&
           state.failedConnects.count(socket) == 0;
}

std::uint32_t failedConnectError(net::Socket socket) {
    auto& state = socketevents::SocketState::instance();
    std::lock_guard guard(state.lock);
    const auto found = state.failedConnects.find(socket);
    return found == state.failedConnects.end() ? 0 : found->second;
}

void forgetSocket(net::Socket socket) {
    auto& state = socketevents::SocketState::instance();
    std::unique_lock guard(state.lock);
    state.connecting.erase(socket);
    state.failedConnects.erase(socket);
    if (state.bindings.erase(socket) != 0)
        state.poller.awaitNewSet(guard);
}

} // namespace linux_backend

namespace net {

bool eventSelect(Socket socket, Handle event, std::uint32_t mask) {
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
        linux_backend::failSocketCall();
        return false;
    }
    if (!setNonBlocking(socket, true))
        return false;
    auto& state = linux_backend::socketevents::SocketState::instance();
    std::unique_lock guard(state.lock);
    if (mask == 0) {
        if (state.bindings.erase(socket) != 0)
            state.poller.awaitNewSet(guard);
        return true;
    }
    state.poller.start();
    linux_backend::socketevents::Binding binding;
    binding.event = event;
    binding.mask = mask;
    binding.enabled = mask;
    binding.stream = type == SOCK_STREAM;
    state.bindings[socket] = binding;
    state.poller.wake();
    return true;
}

bool enumNetworkEvents(Socket socket, Handle event, NetworkEvents& events) {
    auto& state = linux_backend::socketevents::SocketState::instance();
    // The event is reset under the lock that the polling thread sets it under: an event recorded
    // after the reset raises it again, one recorded before is taken here, none is lost between.
    std::lock_guard guard(state.lock);
    if (event != nullptr)
        resetEvent(event);
    const auto found = state.bindings.find(socket);
    if (found == state.bindings.end()) {
        events = NetworkEvents{};
    } else {
        events.occurred = found->second.occurred;
        for (int bit = 0; bit < 10; ++bit)
            events.errors[bit] = found->second.errors[bit];
        found->second.occurred = 0;
    }
    return true;
}

} // namespace net
} // namespace vx::os
