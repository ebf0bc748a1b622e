// Event bindings of sockets (WSAEventSelect and WSAEnumNetworkEvents). One thread per process
// polls every bound socket for the events it may still report and sets the bound event when one
// occurs. As with Windows Sockets an event is reported once and then waits to be re-enabled:
// read by the next receive, write by a send that would block, connect and close never.

#include "os/Error.h"
#include "os/Event.h"
#include "os/Socket.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/SocketErrors.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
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
    std::condition_variable polled;
    std::map<net::Socket, Binding> bindings;
    // Stream sockets whose connect is under way, and the errors of connects that failed.
    std::map<net::Socket, bool> connecting;
    std::map<net::Socket, std::uint32_t> failedConnects;
    int wake = -1;
    bool started = false;
    bool polling = false;
    std::uint64_t generation = 0;
    std::uint64_t pollingGeneration = 0;

    // Never destroyed: the thread may still run while the process ends.
    static SocketState& instance() {
        static SocketState* state = new SocketState;
        return *state;
    }

    void ring() const {
        const std::uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }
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

void run(SocketState& state) {
    std::vector<pollfd> descriptors;
    std::vector<net::Socket> sockets;
    std::unique_lock guard(state.lock);
    for (;;) {
        descriptors.assign(1, pollfd{state.wake, POLLIN, 0});
        sockets.assign(1, net::InvalidSocket);
        for (const auto& [socket, binding] : state.bindings) {
            const short events = pollEventsOf(state, socket, binding);
            if (events != 0) {
                descriptors.push_back(pollfd{static_cast<int>(socket), events, 0});
                sockets.push_back(socket);
            }
        }
        state.polling = true;
        state.pollingGeneration = state.generation;
        guard.unlock();
        const int ready = ::poll(descriptors.data(), descriptors.size(), -1);
        guard.lock();
        state.polling = false;
        state.polled.notify_all();
        if (ready <= 0)
            continue;
        if ((descriptors[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)!::read(state.wake, &count, sizeof count);
        }
        std::vector<Handle> raised;
        for (std::size_t i = 1; i < descriptors.size(); ++i) {
            if (descriptors[i].revents == 0)
                continue;
            const auto found = state.bindings.find(sockets[i]);
            if (found == state.bindings.end())
                continue;
            found->second.recorded = false;
            translate(state, sockets[i], found->second, descriptors[i].revents);
            if (found->second.recorded)
                raised.push_back(found->second.event);
        }
        // The events are set under the lock: a binding removed meanwhile cannot have its event
        // closed before this.
        for (const Handle event : raised)
            setEvent(event);
    }
}

SocketState& started() {
    SocketState& state = SocketState::instance();
    if (!state.started) {
        state.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        std::thread(run, std::ref(state)).detach();
        state.started = true;
    }
    return state;
}

// Waits until the thread no longer polls a set built before the last change. Caller holds the
// lock through guard.
void waitForNewPollSet(SocketState& state, std::unique_lock<std::mutex>& guard) {
    ++state.generation;
    if (!state.started)
        return;
    state.ring();
    state.polled.wait(
        guard, [&] { return !state.polling || state.pollingGeneration >= state.generation; });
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
    state.ring();
}

void noteSendWouldBlock(net::Socket socket) {
    auto& state = socketevents::SocketState::instance();
    std::lock_guard guard(state.lock);
    const auto found = state.bindings.find(socket);
    if (found == state.bindings.end() || (found->second.mask & net::FdWrite) == 0)
        return;
    found->second.enabled |= net::FdWrite;
    state.ring();
}

void noteConnectStarted(net::Socket socket) {
    auto& state = socketevents::SocketState::instance();
    std::lock_guard guard(state.lock);
    state.connecting[socket] = true;
    if (state.started)
        state.ring();
}

void noteConnectFailed(net::Socket socket, std::uint32_t error) {
    auto& state = socketevents::SocketState::instance();
    std::lock_guard guard(state.lock);
    const auto connect = state.connecting.find(socket);
    if (connect == state.connecting.end())
        return;
    state.failedConnects[socket] = error;
    if (state.started)
        state.ring();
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
        socketevents::waitForNewPollSet(state, guard);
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
            linux_backend::socketevents::waitForNewPollSet(state, guard);
        return true;
    }
    linux_backend::socketevents::started();
    linux_backend::socketevents::Binding binding;
    binding.event = event;
    binding.mask = mask;
    binding.enabled = mask;
    binding.stream = type == SOCK_STREAM;
    state.bindings[socket] = binding;
    state.ring();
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
