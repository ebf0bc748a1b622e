/*
 * Loops on one detached thread: it collects watches under the owner's lock, polls them without it
 * and dispatches the results under it again. An eventfd in the first slot interrupts a running
 * poll, and a generation number tells whether that poll already includes a change.
 */
#include "os/linux/DescriptorPoller.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vx::os::linux_backend {

DescriptorPoller::DescriptorPoller(std::mutex& lock, Collect collect, Dispatch dispatch)
    : lock_(lock), collect_(std::move(collect)), dispatch_(std::move(dispatch)) {}

void DescriptorPoller::start() {
    if (started_)
        return;
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The thread first waits for the lock that the caller holds, so it sees started_ set.
    std::thread([this] { run(); }).detach();
    started_ = true;
}

void DescriptorPoller::wake() const {
    if (!started_)
        return;
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void DescriptorPoller::awaitNewSet(std::unique_lock<std::mutex>& guard) {
    ++generation_;
    if (!started_)
        return;
    wake();
    // If the change makes the generation 5 while a poll of generation 4 runs, this waits until
    // that poll has ended.
    polled_.wait(guard, [&] { return !polling_ || pollingGeneration_ >= generation_; });
}

void DescriptorPoller::run() {
    std::vector<Watch> watches;
    std::vector<pollfd> descriptors;
    std::vector<Ready> ready;
    std::unique_lock guard(lock_);
    for (;;) {
        watches.clear();
        collect_(watches);
        descriptors.assign(1, pollfd{wake_, POLLIN, 0});
        for (const Watch& watch : watches)
            descriptors.push_back(pollfd{watch.descriptor, watch.events, 0});
        polling_ = true;
        pollingGeneration_ = generation_;
        guard.unlock();
        const int count = ::poll(descriptors.data(), descriptors.size(), -1);
        guard.lock();
        polling_ = false;
        polled_.notify_all();
        // An interrupted or failed poll has nothing to dispatch, so a new set is taken.
        if (count <= 0)
            continue;
        if ((descriptors[0].revents & POLLIN) != 0) {
            // Reading resets the eventfd's counter; otherwise the next poll would return at once.
            std::uint64_t rings = 0;
            (void)!::read(wake_, &rings, sizeof rings);
        }
        ready.clear();
        for (std::size_t i = 1; i < descriptors.size(); ++i) {
            // Slot 0 is the wake-up descriptor, so slot i belongs to watch i - 1.
            if (descriptors[i].revents != 0)
                ready.push_back(Ready{watches[i - 1].key, descriptors[i].revents});
        }
        if (!ready.empty())
            dispatch_(ready);
    }
}

} // namespace vx::os::linux_backend
