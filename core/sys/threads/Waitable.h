#pragma once
// The waitable part of a flag: the platform event that its state object holds.

#include "core/sys/threads/IWaitable.h"
#include "os/Handle.h"

namespace vx::sys {

class Waitable : public IWaitable {
public:
    // Holds the event handle of a flag, which the flag's own state class opens; closed with the
    // state, after everything the deriving state holds.
    class State {
    public:
        explicit State(os::Handle handle = nullptr) : handle_(handle) {}
        virtual ~State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        os::Handle handle() const { return handle_.get(); }

    protected:
        os::OwnedHandle handle_;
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
