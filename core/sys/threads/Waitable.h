#pragma once
// The waitable part of a flag: the platform event that its state object holds.

#include "core/sys/threads/IWaitable.h"

namespace vx::sys {

class Waitable : public IWaitable {
public:
    // Holds the event handle of a flag; the flag's own state class closes it.
    class State {
    public:
        explicit State(os::Handle handle = nullptr) : handle_(handle) {}
        virtual ~State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        os::Handle handle() const { return handle_; }

    protected:
        os::Handle handle_;
    };

    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

    os::Handle getHandle() const override { return state_->handle(); }
    bool wait(std::uint32_t timeoutMicroseconds) override;

protected:
    // The state is owned by the deriving class and outlives this part.
    explicit Waitable(const State* state) : state_(state) {}

private:
    const State* state_;
};

} // namespace vx::sys
