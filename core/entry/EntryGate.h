#pragma once
// Whether the host may call into the core: open from initialisation until unload. Every entry
// slot passes the gate for the length of its call; closing it refuses new calls and waits until
// the calls already inside have left, so that stopping the core never frees an object a slot
// still uses.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

class EntryGate {
public:
    static EntryGate& instance();

    // False when it was open already.
    bool open();
    // Refuses new calls, then waits for the calls inside to leave. Must not be called from
    // inside an entry slot.
    void close();
    bool isOpen() const;

    // One call through the gate; false when the gate refused it.
    class Call {
    public:
        Call() : entered_(instance().enter()) {}
        ~Call() {
            if (entered_)
                instance().leave();
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        explicit operator bool() const { return entered_; }

    private:
        bool entered_;
    };

private:
    bool enter();
    void leave();

    mutable std::mutex lock_;
    std::condition_variable left_;
    bool open_ = false;
    std::uint64_t inside_ = 0;
};

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
