/*
 * Watches registry keys by giving each registration a thread that registers, waits, and calls back
 * at most once. add returns only after that thread has passed on the system's answer, then files
 * the registration in a map guarded by lock_. cancel takes registrations out under that lock and
 * ends them after releasing it. The thread and the map share ownership of a Registration, so it
 * lasts until both have let go.
 */
#include "RegistryNotifier.h"

#include <windows.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace vx::os::win32_backend {

struct RegistryNotifier::Registration {
    // changed resets itself when a wait takes it; cancelled is manual-reset and stays signalled
    // once set. Either can be null after construction, which add checks.
    Registration()
        : changed(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          cancelled(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Registration() {
        if (changed != nullptr)
            ::CloseHandle(changed);
        if (cancelled != nullptr)
            ::CloseHandle(cancelled);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    HANDLE changed;
    HANDLE cancelled;
    std::function<void()> onChange;
    // Held while the callback runs, so that cancelling waits for a callback under way.
    std::mutex callLock;
    bool ended = false;
    std::atomic<bool> finished{false};
    std::thread thread;
};

RegistryNotifier& RegistryNotifier::instance() {
    static RegistryNotifier notifier;
    return notifier;
}

RegistryNotifier::~RegistryNotifier() {
    for (auto& [key, registration] : registrations_)
        end(registration);
}

std::uint32_t RegistryNotifier::add(void* key, bool watchSubtree, std::uint32_t filter,
                                    std::function<void()> onChange) {
    auto registration = std::make_shared<Registration>();
    if (registration->changed == nullptr || registration->cancelled == nullptr)
        return ::GetLastError();
    registration->onChange = std::move(onChange);

    std::promise<LONG> registered;
    std::future<LONG> result = registered.get_future();
    // The thread's own reference keeps the events and the callback alive even after end has
    // detached it.
    registration->thread = std::thread([registration, key, watchSubtree, filter, &registered] {
        const LONG error =
            ::RegNotifyChangeKeyValue(static_cast<HKEY>(key), watchSubtree ? TRUE : FALSE, filter,
                                      registration->changed, TRUE);
        registered.set_value(error);
        if (error == ERROR_SUCCESS) {
            // The wait answers the lowest signalled index, so when both events are set,
            // cancellation wins and the callback is skipped.
            const HANDLE events[] = {registration->cancelled, registration->changed};
            if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
                std::lock_guard guard(registration->callLock);
                // end can set ended between the wait's return and the taking of callLock, so it is
                // checked again here.
                if (!registration->ended)
                    registration->onChange();
            }
        }
        registration->finished = true;
    });
    const LONG error = result.get();
    if (error != ERROR_SUCCESS) {
        registration->thread.join();
        return static_cast<std::uint32_t>(error);
    }

    std::vector<std::shared_ptr<Registration>> done;
    {
        std::lock_guard guard(lock_);
        // Registrations that have called back are finished; their threads are collected here.
        for (auto it = registrations_.begin(); it != registrations_.end();) {
            // While a callback that calls add is running, its own finished is still false, so a
            // thread never collects itself here.
            if (it->second->finished) {
                done.push_back(it->second);
                it = registrations_.erase(it);
            } else {
                ++it;
            }
        }
        registrations_.emplace(key, std::move(registration));
    }
    for (const auto& finished : done)
        end(finished);
    return 0;
}

void RegistryNotifier::cancel(void* key) {
    std::vector<std::shared_ptr<Registration>> ending;
    {
        std::lock_guard guard(lock_);
        const auto [first, last] = registrations_.equal_range(key);
        for (auto it = first; it != last; ++it)
            ending.push_back(it->second);
        registrations_.erase(first, last);
    }
    // lock_ is free by now: end may wait for a running callback, and that callback may itself call
    // add or cancel, which take lock_.
    for (const auto& registration : ending)
        end(registration);
}

void RegistryNotifier::end(const std::shared_ptr<Registration>& registration) {
    if (registration->thread.get_id() == std::this_thread::get_id()) {
        // Called from this registration's own callback, which holds the call lock.
        registration->ended = true;
        ::SetEvent(registration->cancelled);
        // A thread cannot join itself, so it is let go and ends by itself after the callback
        // returns.
        registration->thread.detach();
        return;
    }
    {
        std::lock_guard guard(registration->callLock);
        registration->ended = true;
    }
    ::SetEvent(registration->cancelled);
    registration->thread.join();
}

} // namespace vx::os::win32_backend
