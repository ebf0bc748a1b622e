// Named message pipes over AF_UNIX sequenced-packet sockets. A server's socket file lives in a
// folder only the user can enter, with a file mode for the user alone; a lock file held by the
// server marks the name as taken, so a second server of the name fails as a second first
// instance does. Once a client is accepted the listening socket is closed while its file stays,
// so that later clients find the pipe busy; the files go with the server.

#include "os/MessagePipe.h"

#include "os/Error.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/HandleTable.h"
#include "os/linux/OverlappedIo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vx::os {

namespace linux_backend {

namespace messagepipe {

constexpr const char PipePrefix[] = "\\\\.\\pipe\\";
constexpr std::uint32_t ErrorPipeBusy = 231;
constexpr std::uint32_t ErrorNoData = 232;
// A server end that has no client yet.
constexpr std::uint32_t ErrorPipeListening = 536;
constexpr std::uint32_t ErrorSemTimeout = 121;
constexpr std::uint32_t DefaultWaitMilliseconds = 1000;

// What a pipe handle stands for; guarded by overlapped::pipeLock().
struct Endpoint {
    bool server = false;
    int listening = -1;
    int connected = -1;
    int lockFile = -1;
    std::string socketPath;
    std::string lockPath;
    // The rest of a message that a short read left.
    std::vector<std::uint8_t> rest;
    std::size_t restOffset = 0;

    ~Endpoint() {
        if (listening >= 0)
            ::close(listening);
        if (connected >= 0)
            ::close(connected);
        if (server) {
            ::unlink(socketPath.c_str());
            ::unlink(lockPath.c_str());
        }
        if (lockFile >= 0)
            ::close(lockFile);
    }
};

class PipeObject final : public KernelObject {
public:
    explicit PipeObject(std::shared_ptr<Endpoint> endpoint) : endpoint_(std::move(endpoint)) {}
    // Closing the handle ends its pending operations before the sockets close.
    ~PipeObject() override { overlapped::cancelAll(endpoint_.get()); }

    const std::shared_ptr<Endpoint>& endpoint() const { return endpoint_; }

private:
    std::shared_ptr<Endpoint> endpoint_;
};

std::shared_ptr<Endpoint> endpointOf(Handle pipe) {
    const auto object = lookupHandleAs<PipeObject>(pipe);
    if (!object) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    return object->endpoint();
}

bool fail(std::uint32_t error) {
    setLastError(error);
    return false;
}

// The folder of the user's pipes, made on first use; false when it exists but is not the
// user's own folder closed to everyone else.
bool pipeFolder(std::string& folder) {
    folder = "/tmp/vextrel-pipes-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(win32ErrorOf(errno));
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return fail(win32ErrorOf(errno));
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() || (status.st_mode & 077) != 0)
        return fail(ErrorAccessDenied);
    return true;
}

// Pipe names do not depend on case. A name too long for a socket address is known by its hash.
bool socketPathOf(const std::string& fullName, std::string& path) {
    const std::size_t prefixLength = sizeof PipePrefix - 1;
    if (fullName.size() <= prefixLength ||
        !std::equal(PipePrefix, PipePrefix + prefixLength, fullName.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        }))
        return fail(ErrorInvalidName);
    std::string folder;
    if (!pipeFolder(folder))
        return false;
    std::string escaped;
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = prefixLength; i < fullName.size(); ++i) {
        const auto byte =
            static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(fullName[i])));
        hash = (hash ^ byte) * 1099511628211ull;
        if (std::isalnum(byte) != 0 || byte == '_' || byte == '-' || byte == '.') {
            escaped += static_cast<char>(byte);
        } else {
            static const char digits[] = "0123456789abcdef";
            escaped += '%';
            escaped += digits[byte >> 4];
            escaped += digits[byte & 15];
        }
    }
    path = folder + "/" + escaped;
    if (path.size() + 6 > sizeof(sockaddr_un::sun_path)) {
        char text[24];
        std::snprintf(text, sizeof text, "#%016llx", static_cast<unsigned long long>(hash));
        path = folder + "/" + text;
    }
    return true;
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The other end runs as this user or as root.
bool peerTrusted(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid() || credentials.uid == 0;
}

// Whether a socket listens at the path, from the kernel's list of the machine's sockets.
bool listeningAt(const std::string& path) {
    std::ifstream sockets("/proc/net/unix");
    std::string line;
    std::getline(sockets, line);
    while (std::getline(sockets, line)) {
        if (line.size() < path.size() ||
            line.compare(line.size() - path.size(), path.size(), path) != 0)
            continue;
        // Num RefCount Protocol Flags Type St Inode Path: flag 0x10000 is a listening socket.
        char number[32] = {};
        unsigned refCount = 0;
        unsigned protocol = 0;
        unsigned flags = 0;
        if (std::sscanf(line.c_str(), "%31s %x %x %x", number, &refCount, &protocol, &flags) == 4 &&
            (flags & 0x10000) != 0)
            return true;
    }
    return false;
}

// One message, or its next part, into the buffer: true when there was one (status 0, or 234
// when part of it is left), false when none is waiting. Caller holds the pipe lock.
bool takeMessage(Endpoint& endpoint, void* buffer, std::uint32_t size, std::uint32_t& status,
                 std::uint32_t& bytes) {
    if (endpoint.restOffset < endpoint.rest.size()) {
        const std::size_t left = endpoint.rest.size() - endpoint.restOffset;
        bytes = static_cast<std::uint32_t>(std::min<std::size_t>(left, size));
        if (bytes > 0)
            std::memcpy(buffer, endpoint.rest.data() + endpoint.restOffset, bytes);
        endpoint.restOffset += bytes;
        status = endpoint.restOffset < endpoint.rest.size() ? ErrorMoreData : ErrorSuccess;
        if (status == ErrorSuccess)
            endpoint.rest.clear(), endpoint.restOffset = 0;
        return true;
    }
    const ssize_t length =
        ::recv(endpoint.connected, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0 && errno == EAGAIN)
        return false;
    bytes = 0;
    if (length <= 0) {
        status = length == 0 ? ErrorBrokenPipe : win32ErrorOf(errno);
        return true;
    }
    if (size == 0) {
        status = ErrorMoreData;
        return true;
    }
    if (static_cast<std::size_t>(length) <= size) {
        const ssize_t received = ::recv(endpoint.connected, buffer, size, MSG_DONTWAIT);
        status = received < 0 ? win32ErrorOf(errno) : ErrorSuccess;
        bytes = received < 0 ? 0 : static_cast<std::uint32_t>(received);
        return true;
    }
    endpoint.rest.resize(static_cast<std::size_t>(length));
    const ssize_t received =
        ::recv(endpoint.connected, endpoint.rest.data(), endpoint.rest.size(), MSG_DONTWAIT);
    if (received < 0) {
        endpoint.rest.clear();
        status = win32ErrorOf(errno);
        return true;
    }
    endpoint.restOffset = 0;
    return takeMessage(endpoint, buffer, size, status, bytes);
}

// A zero-byte read finishes when a message can be read, and leaves it.
bool messageWaiting(Endpoint& endpoint, std::uint32_t& status, std::uint32_t& bytes) {
    bytes = 0;
    if (endpoint.restOffset < endpoint.rest.size()) {
        status = ErrorMoreData;
        return true;
    }
    const ssize_t length =
        ::recv(endpoint.connected, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0 && errno == EAGAIN)
        return false;
    status = length > 0 ? ErrorMoreData : length == 0 ? ErrorBrokenPipe : win32ErrorOf(errno);
    return true;
}

bool acceptClient(Endpoint& endpoint, std::uint32_t& status) {
    for (;;) {
        const int client =
            ::accept4(endpoint.listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
                return false;
            status = win32ErrorOf(errno);
            return true;
        }
        // A peer of another user is turned away and the pipe goes on waiting.
        if (!peerTrusted(client)) {
            ::close(client);
            continue;
        }
        endpoint.connected = client;
        ::close(endpoint.listening);
        endpoint.listening = -1;
        status = ErrorSuccess;
        return true;
    }
}

bool finish(std::uint32_t status) {
    if (status == ErrorSuccess)
        return true;
    return fail(status);
}

} // namespace messagepipe

} // namespace linux_backend

namespace pipe {

namespace mp = linux_backend::messagepipe;
namespace overlapped = linux_backend::overlapped;

bool isPending(const Overlapped& record) {
    return overlapped::isPending(record);
}

Handle createServer(const std::string& fullName, std::uint32_t bufferSize) {
    // Nothing of the name is this server's before it holds the name's lock.
    auto endpoint = std::make_shared<mp::Endpoint>();
    if (!mp::socketPathOf(fullName, endpoint->socketPath))
        return nullptr;
    endpoint->lockPath = endpoint->socketPath + ".lock";
    endpoint->lockFile =
        ::open(endpoint->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (endpoint->lockFile < 0) {
        setLastError(linux_backend::win32ErrorOf(errno));
        return nullptr;
    }
    if (::flock(endpoint->lockFile, LOCK_EX | LOCK_NB) != 0) {
        setLastError(errno == EWOULDBLOCK ? ErrorAccessDenied : linux_backend::win32ErrorOf(errno));
        return nullptr;
    }
    endpoint->server = true;
    // A file left by a server that ended without closing its pipe.
    ::unlink(endpoint->socketPath.c_str());
    endpoint->listening = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (endpoint->listening < 0) {
        setLastError(linux_backend::win32ErrorOf(errno));
        return nullptr;
    }
    const int size = static_cast<int>(std::min<std::uint32_t>(bufferSize, 0x7FFFFFFF));
    ::setsockopt(endpoint->listening, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(endpoint->listening, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const sockaddr_un address = mp::addressOf(endpoint->socketPath);
    if (::bind(endpoint->listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        ::chmod(endpoint->socketPath.c_str(), 0600) != 0 || ::listen(endpoint->listening, 4) != 0) {
        setLastError(linux_backend::win32ErrorOf(errno));
        return nullptr;
    }
    setLastError(ErrorSuccess);
    return linux_backend::registerHandle(std::make_shared<mp::PipeObject>(std::move(endpoint)));
}

bool connectServer(Handle pipe, Overlapped& record) {
    const auto endpoint = mp::endpointOf(pipe);
    if (!endpoint)
        return false;
    std::lock_guard guard(overlapped::pipeLock());
    if (!endpoint->server)
        return mp::fail(ErrorInvalidFunction);
    if (endpoint->connected >= 0)
        return mp::fail(ErrorPipeConnected);
    std::uint32_t status = 0;
    if (mp::acceptClient(*endpoint, status))
        return mp::fail(status == ErrorSuccess ? ErrorPipeConnected : status);
    mp::Endpoint* raw = endpoint.get();
    return mp::finish(overlapped::start(
        raw, endpoint->listening, POLLIN, record,
        [raw](std::uint32_t& result, std::uint32_t& bytes) {
            bytes = 0;
            return mp::acceptClient(*raw, result);
        },
        endpoint));
}

bool waitForPipe(const std::string& fullName, std::uint32_t milliseconds) {
    std::string path;
    if (!mp::socketPathOf(fullName, path))
        return false;
    using Clock = std::chrono::steady_clock;
    const std::uint32_t limit = milliseconds == 0 ? mp::DefaultWaitMilliseconds : milliseconds;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
    for (;;) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
            return mp::fail(ErrorFileNotFound);
        if (mp::listeningAt(path))
            return true;
        if (limit != 0xFFFFFFFF && Clock::now() >= deadline)
            return mp::fail(mp::ErrorSemTimeout);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Handle openClient(const std::string& fullName) {
    auto endpoint = std::make_shared<mp::Endpoint>();
    if (!mp::socketPathOf(fullName, endpoint->socketPath))
        return nullptr;
    endpoint->connected = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (endpoint->connected < 0) {
        setLastError(linux_backend::win32ErrorOf(errno));
        return nullptr;
    }
    const sockaddr_un address = mp::addressOf(endpoint->socketPath);
    if (::connect(endpoint->connected, reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) != 0) {
        const int error = errno;
        setLastError(error == ECONNREFUSED || error == EAGAIN ? mp::ErrorPipeBusy
                                                              : linux_backend::win32ErrorOf(error));
        return nullptr;
    }
    // The server must run as this user (or as root): nobody else can stand in for it.
    if (!mp::peerTrusted(endpoint->connected)) {
        setLastError(ErrorAccessDenied);
        return nullptr;
    }
    setLastError(ErrorSuccess);
    return linux_backend::registerHandle(std::make_shared<mp::PipeObject>(std::move(endpoint)));
}

bool setMessageReadMode(Handle pipe) {
    return mp::endpointOf(pipe) != nullptr;
}

namespace {
// The endpoint of a connected pipe, with the pipe lock taken into guard for the caller's
// transfer; null, with the error, for a handle that is no pipe or a pipe still listening.
std::shared_ptr<mp::Endpoint> connectedEndpoint(Handle pipe, std::unique_lock<std::mutex>& guard) {
    auto endpoint = mp::endpointOf(pipe);
    if (!endpoint)
        return nullptr;
    guard = std::unique_lock(overlapped::pipeLock());
    if (endpoint->connected < 0) {
        mp::fail(mp::ErrorPipeListening);
        return nullptr;
    }
    return endpoint;
}
} // namespace

bool readFile(Handle pipe, void* buffer, std::uint32_t size, Overlapped& record) {
    std::unique_lock<std::mutex> guard;
    const auto endpoint = connectedEndpoint(pipe, guard);
    if (!endpoint)
        return false;
    mp::Endpoint* raw = endpoint.get();
    overlapped::Attempt attempt;
    if (size == 0) {
        attempt = [raw](std::uint32_t& status, std::uint32_t& bytes) {
            return mp::messageWaiting(*raw, status, bytes);
        };
    } else {
        attempt = [raw, buffer, size](std::uint32_t& status, std::uint32_t& bytes) {
            return mp::takeMessage(*raw, buffer, size, status, bytes);
        };
    }
    return mp::finish(overlapped::start(raw, endpoint->connected, POLLIN | POLLRDHUP, record,
                                        std::move(attempt), endpoint));
}

bool writeFile(Handle pipe, const void* data, std::uint32_t size, Overlapped& record) {
    std::unique_lock<std::mutex> guard;
    const auto endpoint = connectedEndpoint(pipe, guard);
    if (!endpoint)
        return false;
    mp::Endpoint* raw = endpoint.get();
    auto message = std::make_shared<std::vector<std::uint8_t>>(
        static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return mp::finish(overlapped::start(
        raw, endpoint->connected, POLLOUT, record,
        [raw, message](std::uint32_t& status, std::uint32_t& bytes) {
            const ssize_t sent = ::send(raw->connected, message->data(), message->size(),
                                        MSG_DONTWAIT | MSG_NOSIGNAL | MSG_EOR);
            if (sent < 0 && errno == EAGAIN)
                return false;
            bytes = sent < 0 ? 0 : static_cast<std::uint32_t>(sent);
            status = sent >= 0                               ? ErrorSuccess
                     : errno == EPIPE || errno == ECONNRESET ? mp::ErrorNoData
                                                             : linux_backend::win32ErrorOf(errno);
            return true;
        },
        endpoint));
}

bool cancelIo(Handle pipe) {
    const auto endpoint = mp::endpointOf(pipe);
    if (!endpoint)
        return false;
    overlapped::cancelAll(endpoint.get());
    return true;
}

bool overlappedResult(Handle pipe, Overlapped& record, std::uint32_t& bytes, bool wait) {
    if (!mp::endpointOf(pipe))
        return false;
    return mp::finish(overlapped::result(record, bytes, wait));
}

bool peekMessage(Handle pipe, void* buffer, std::uint32_t size, std::uint32_t& copied,
                 std::uint32_t& leftInMessage) {
    const auto endpoint = mp::endpointOf(pipe);
    if (!endpoint)
        return false;
    std::lock_guard guard(overlapped::pipeLock());
    copied = 0;
    leftInMessage = 0;
    if (endpoint->restOffset < endpoint->rest.size()) {
        const std::size_t left = endpoint->rest.size() - endpoint->restOffset;
        copied = static_cast<std::uint32_t>(std::min<std::size_t>(left, size));
        if (copied > 0)
            std::memcpy(buffer, endpoint->rest.data() + endpoint->restOffset, copied);
        leftInMessage = static_cast<std::uint32_t>(left - copied);
        return true;
    }
    if (endpoint->connected < 0)
        return mp::fail(mp::ErrorPipeListening);
    const ssize_t length =
        ::recv(endpoint->connected, buffer, size, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0)
        return errno == EAGAIN ? true : mp::fail(linux_backend::win32ErrorOf(errno));
    if (length == 0)
        return mp::fail(ErrorBrokenPipe);
    copied = static_cast<std::uint32_t>(std::min<ssize_t>(length, size));
    leftInMessage = static_cast<std::uint32_t>(length) - copied;
    return true;
}

} // namespace pipe
} // namespace vx::os
