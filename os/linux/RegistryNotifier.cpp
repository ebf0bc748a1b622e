// Delivery of registry change notifications. Another process's write shows up as a new hive
// file in the registry directory, and so does a write of this process: one inotify watch per
// directory wakes the delivery thread, which compares every registration's watched state with
// the state it was registered with.

#include "os/linux/RegistryNotifier.h"

#include "os/linux/SystemRoot.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vx::os::linux_backend::registry {

namespace {
// A change that inotify could not report (a full queue) is still found this often.
constexpr int RecheckMilliseconds = 250;
} // namespace

Notifier& Notifier::instance() {
    static Notifier notifier;
    return notifier;
}

Notifier::~Notifier() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(inotify_);
    ::close(wake_);
}

void Notifier::start() {
    if (thread_.joinable())
        return;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

void Notifier::watchDirectory(const std::string& directory) {
    if (watchedDirectories_.insert(directory).second && inotify_ >= 0) {
        makeDirectories(directory);
        ::inotify_add_watch(inotify_, directory.c_str(),
                            IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE);
    }
}

void Notifier::add(void* key, HiveId hive, std::vector<std::u16string> path, bool subtree,
                   std::uint32_t filter, std::string state, std::function<void()> onChange) {
    std::lock_guard guard(lock_);
    start();
    watchDirectory(systemRoot() + "/registry");
    registrations_.push_back(
        {key, hive, std::move(path), subtree, filter, std::move(state), std::move(onChange)});
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

void Notifier::cancel(void* key) {
    // Taking the delivery lock first waits for a delivery in progress; a callback that closes
    // its own key already holds it.
    std::lock_guard delivery(deliveryLock_);
    std::lock_guard guard(lock_);
    std::erase_if(registrations_, [key](const Registration& r) { return r.key == key; });
}

void Notifier::deliverChanges() {
    std::lock_guard delivery(deliveryLock_);
    std::vector<Registration> pending;
    {
        std::lock_guard guard(lock_);
        pending = registrations_;
    }
    std::vector<std::function<void()>> fired;
    for (const Registration& registration : pending) {
        std::string now;
        // A hive that cannot be read tells nothing of a change; the next look tells.
        if (watchedState(registration.hive, registration.path, registration.subtree,
                         registration.filter, now) != 0 ||
            now == registration.state)
            continue;
        std::lock_guard guard(lock_);
        for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
            if (it->key == registration.key && it->state == registration.state &&
                it->filter == registration.filter && it->subtree == registration.subtree) {
                fired.push_back(std::move(it->onChange));
                registrations_.erase(it);
                break;
            }
        }
    }
    for (const auto& onChange : fired)
        onChange();
}

void Notifier::run() {
    while (true) {
        pollfd waits[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        bool idle;
        {
            std::lock_guard guard(lock_);
            if (stopping_)
                return;
            idle = registrations_.empty();
        }
        ::poll(waits, 2, idle ? -1 : RecheckMilliseconds);
        char buffer[4096];
        while (::read(inotify_, buffer, sizeof buffer) > 0) {
        }
        std::uint64_t count = 0;
        [[maybe_unused]] const auto drained = ::read(wake_, &count, sizeof count);
        {
            std::lock_guard guard(lock_);
            if (stopping_)
                return;
        }
        deliverChanges();
    }
}

} // namespace vx::os::linux_backend::registry
