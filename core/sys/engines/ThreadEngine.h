#pragma once
// The controller/engine pattern: an engine thread owns a component's state and takes commands
// from a bounded ring; callers on any thread reach it only through its controller, which puts
// commands into the ring and, for a synchronous call, waits until the ring is empty again.
// Every engine removes a command from its ring only after it has carried it out, so an empty
// ring means every command sent before has finished.
//
// The ring has one writer at a time: a controller whose operations several threads call holds a
// lock of its own around the put and the wait. An engine whose thread has ended (it stopped, or
// its body failed) answers every later controller call with an InternalError instead of letting
// the caller wait for ever.

#include "core/sys/engines/AbandonedEngines.h"
#include "core/sys/engines/StateMachine.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/libutils/event/EventFifo.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/threads/Fifo.h"
#include "core/sys/threads/SlicedWait.h"
#include "core/sys/threads/Thread.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys {

template <class Command, class Event, class State, std::uint32_t N> class ThreadEngine {
public:
    using StateEvent = StateChangeEvent<State>;
    // What the controller's callers receive of the engine's state changes.
    using StateEventFifo = EventFifo1<StateEvent, 100>;
    // The usual slice of every wait, 200 ms.
    static constexpr std::uint32_t DefaultSlice = 200000;
    // How long a controller's destruction waits for its engine thread to end, 30 s.
    static constexpr std::uint32_t DefaultEngineEndBound = 30000000;

    // The controller and the engine each have an identity and logger of their own. Logged is a
    // virtual base (the engine's thread and state machine share it), so the concrete controller
    // or engine names it: ": Logger::Logged("CommandInvokerEngine")".
    class Base : public virtual Logger::Logged {
    public:
        Base(const Base&) = delete;
        Base& operator=(const Base&) = delete;

    protected:
        Base() = default;
    };

    class Engine : public Base,
                   public Thread,
                   public StateMachine<State>,
                   public EventTemplate<Event>::Source {
    public:
        using Ring = Fifo<Command, N>;

        Ring& ring() { return ring_; }

        const Logger::Logged& logger() const { return *this; }

    protected:
        Engine() = default;

        // Engine thread only. True at once when a command is queued; otherwise waits for one,
        // false when the time ran out.
        bool waitForCommand(std::uint32_t timeoutMicroseconds, std::uint32_t sliceMicroseconds) {
            return waitInSlices(logger(),
                                SlicedWait{"waitForCommand", ring_.getNotEmptyWaitable(),
                                           [this] { return !ring_.isEmpty(); }, nullptr},
                                timeoutMicroseconds, sliceMicroseconds);
        }

    private:
        Ring ring_;
    };

    class Controller : public Base {
    public:
        Controller(const Controller&) = delete;
        Controller& operator=(const Controller&) = delete;
        // The concrete controller's destructor stops the engine (stopEngine); when it did not,
        // the engine is released here without a stop command (releaseEngine).
        ~Controller() override { releaseEngine(); }

        // Puts the command into the ring, waiting for room while it is full. False when the
        // time ran out; the command is then not queued.
        bool sendCommand(const Command& command, std::uint32_t timeoutMicroseconds,
                         std::uint32_t sliceMicroseconds) {
            if (!waitInSlices(
                    *this,
                    SlicedWait{"sendCommand", writer_->getNotFullWaitable(),
                               [this] { return !writer_->isFull(); },
                               [this](bool sliceExpired) { requireEngine(sliceExpired); }},
                    timeoutMicroseconds, sliceMicroseconds))
                return false;
            writer_->Add(command);
            return true;
        }

        // Waits until the engine has carried out every queued command. False when the time ran
        // out.
        bool waitControlFifoEmpty(std::uint32_t timeoutMicroseconds,
                                  std::uint32_t sliceMicroseconds) {
            return waitInSlices(
                *this,
                SlicedWait{"waitControlFifoEmpty", writer_->getEmptyWaitable(),
                           [this] { return writer_->isEmpty(); },
                           [this](bool sliceExpired) { requireEngine(sliceExpired); }},
                timeoutMicroseconds, sliceMicroseconds);
        }

        // Waits until a state event is queued. False when the time ran out.
        bool waitForEvent(std::uint32_t timeoutMicroseconds, std::uint32_t sliceMicroseconds) {
            return waitInSlices(
                *this,
                SlicedWait{"waitForEvent", stateEvents_.getNotEmptyWaitable(),
                           [this] { return !stateEvents_.getRing().isEmpty(); },
                           [this](bool sliceExpired) { requireEngine(sliceExpired); }},
                timeoutMicroseconds, sliceMicroseconds);
        }

        // The oldest queued state event; false when none is queued. One reader at a time.
        bool takeStateEvent(StateEvent& event) {
            typename StateEventFifo::Value::ValueType queued{};
            if (!stateEvents_.template take<typename StateEventFifo::Value>(queued))
                return false;
            event = queued.second;
            return true;
        }

    protected:
        // Subscribes the state-event fifo to the engine and starts the engine's thread.
        explicit Controller(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {
            writer_ = &engine_->ring();
            engine_->StateMachine<State>::addHandler(&stateEvents_);
            if (!engine_->start())
                VX_LOG(Logger::Error) << "the engine thread did not start";
        }

        // For the concrete controller's destructor: sends the stop command, waits a bounded time
        // for the engine thread to end and releases the engine (releaseEngine). State events
        // still queued are deleted with the fifo.
        void stopEngine(const Command& stop) {
            if (!engine_)
                return;
            if (engine_->isRunning()) {
                try {
                    sendCommand(stop, WaitForever, DefaultSlice);
                } catch (const Exception&) {
                    VX_LOG(Logger::Error) << "stopping the engine: " << describeCurrentException();
                }
            }
            releaseEngine();
        }

        Engine& engine() { return *engine_; }

        // How long releasing the engine waits for its thread to end (microseconds, finite).
        void setEngineEndBound(std::uint32_t microseconds) { engineEndBound_ = microseconds; }

    private:
        // A failed engine is known at once; one that ended otherwise is found when a slice of a
        // wait for it runs out.
        void requireEngine(bool thorough) const {
            if (engine_ && (engine_->hasFailed() || (thorough && !engine_->isRunning())))
                throw InternalError(
                    "The engine thread of " + this->getName() + " has ended" +
                        (engine_->hasFailed() ? ": " + engine_->getFailure() : std::string()),
                    0);
        }

        // Waits at most the engine end bound for the engine thread, unsubscribes the state-event
        // fifo and deletes the engine. An engine thread still running after the bound (a command
        // that never returns) is logged at ERROR and its engine is left alive, never deleted
        // under it: the controller's destruction goes on instead of hanging its caller.
        void releaseEngine() {
            if (!engine_)
                return;
            const bool ended = engine_->join(engineEndBound_);
            engine_->StateMachine<State>::removeHandler(&stateEvents_);
            if (ended) {
                engine_.reset();
                return;
            }
            VX_LOG(Logger::Error) << "the engine thread of " << this->getName()
                                  << " did not end within " << engineEndBound_ / 1000
                                  << " ms; its engine is abandoned to it";
            keepAbandonedEngine(engine_.release());
        }

        StateEventFifo stateEvents_;
        FifoWriter<Command>* writer_ = nullptr;
        std::unique_ptr<Engine> engine_;
        std::uint32_t engineEndBound_ = DefaultEngineEndBound;
    };
};

} // namespace vx::sys
