#pragma once
// The thread that waits on descriptors for a model of Windows calls that finish or signal later
// (overlapped pipe operations, socket event bindings): it asks its owner what to wait on, polls
// that beside a wake-up descriptor, and hands the owner what became ready.
//
// The owner's lock guards the owner's state and the poller's alike. The thread takes its set and
// hands over what poll reported under it, and polls without it: a change of the owner's state
// counts from the next set, which wake() asks for; awaitNewSet() returns once the thread no
// longer polls an older set, so that a descriptor left out of it may be closed (a descriptor
// that a running poll still watches is not released by its close).
//
// The thread starts with the first start() and never ends, so its owner is never destroyed
// either: it may still poll while the process exits.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vx::os::linux_backend {

class DescriptorPoller {
public:
    // A descriptor to poll for the events given, known to the owner by its key.
    struct Watch {
        int descriptor = -1;
        short events = 0;
        std::uint64_t key = 0;
    };
    // A watched descriptor for which poll reported something.
    struct Ready {
        std::uint64_t key = 0;
        short revents = 0;
    };
    // Both run on the thread under the owner's lock: collect adds what to poll next to an empty
    // list, dispatch takes what one poll reported (never nothing).
    using Collect = std::function<void(std::vector<Watch>&)>;
    using Dispatch = std::function<void(const std::vector<Ready>&)>;

    DescriptorPoller(std::mutex& lock, Collect collect, Dispatch dispatch);
    DescriptorPoller(const DescriptorPoller&) = delete;
    DescriptorPoller& operator=(const DescriptorPoller&) = delete;

    // The caller holds the lock for both. start runs the thread the first time; wake has it
    // take a new set, and does nothing before start.
    void start();
    void wake() const;
    // The caller holds the lock through guard, which is released while it waits.
    void awaitNewSet(std::unique_lock<std::mutex>& guard);

private:
    void run();

    std::mutex& lock_;
    Collect collect_;
    Dispatch dispatch_;
    std::condition_variable polled_;
    int wake_ = -1;
    bool started_ = false;
    bool polling_ = false;
    // Counts the changes that awaitNewSet waits out, and which of them the polled set has seen.
    std::uint64_t generation_ = 0;
    std::uint64_t pollingGeneration_ = 0;
};

} // namespace vx::os::linux_backend
