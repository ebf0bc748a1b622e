#pragma once
// The default watcher: a controller that packs every call into a command for the engine thread,
// which owns the list of watched transfers.
//
// Calls made on the engine thread itself (flush handlers that write again) never wait for room
// in the ring, which only that thread empties: they are kept by the engine and run in the order
// of every call, ring and kept ones merged by their sequence numbers.

#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/platform/usb/async/AsyncTransferWatcherLogic.h"
#include "core/sys/engines/ThreadEngine.h"
#include "core/sys/libutils/event/Forwarder.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace vx::sys::usb {

namespace async {

struct Command {
    enum Type : std::int32_t { Watch = 0, TransferDone = 1, Flush = 2, Stop = 3 };
    std::int32_t type = Stop;
    std::int32_t index = 0;
    std::shared_ptr<Transfer> transfer;
    FlushToken token;
    // The order of the call among all calls of the controller.
    std::uint64_t sequence = 0;
};

enum State : std::int32_t { Initializing = 0, Running = 1, Stopping = 2, Stopped = 3 };

// The engine raises no events of its own.
struct Event {};

using WatcherEngine = ThreadEngine<Command, Event, State, 10>;

} // namespace async

class AsyncTransferWatcherThread : public async::WatcherEngine::Engine {
public:
    AsyncTransferWatcherThread();
    ~AsyncTransferWatcherThread() override;

    // Engine thread only: a call made from a flush handler.
    void keep(const async::Command& command) { kept_.push_back(command); }
    // The state as other threads see it.
    async::State publishedState() const { return published_.load(); }
    EventTemplate<AsyncFlushEvent>::Source& flushSource() { return relay_; }

protected:
    void run() override;

private:
    void loop();
    void execute(const async::Command& command);
    void changeState(async::State state);

    AsyncTransferWatcherLogic logic_;
    Forwarder<AsyncFlushEvent> relay_{&logic_};
    std::deque<async::Command> kept_;
    std::atomic<async::State> published_{async::Initializing};
};

class AsyncTransferWatcherController : public AsyncTransferWatcher,
                                       public async::WatcherEngine::Controller {
public:
    // The engine thread runs when the constructor returns.
    AsyncTransferWatcherController();
    ~AsyncTransferWatcherController() override;

    void watch(std::int32_t index, std::shared_ptr<async::Transfer> transfer) override;
    void transferDone(std::int32_t index) override;
    void notifyFlushed(const FlushToken& token) override;
    void stop() override;

private:
    class Relay : public EventTemplate<AsyncFlushEvent>::Handler {
    public:
        explicit Relay(AsyncTransferWatcherController& owner) : owner_(owner) {}
        void handle(const EventTemplate<AsyncFlushEvent>::Source*,
                    const AsyncFlushEvent& event) override {
            owner_.EventTemplate<AsyncFlushEvent>::Source::notify(event);
        }

    private:
        AsyncTransferWatcherController& owner_;
    };

    void post(async::Command command);
    AsyncTransferWatcherThread& thread();

    Relay relay_{*this};
    std::atomic<std::uint64_t> nextSequence_{1};
};

// Releases every transfer at once; never announces a token.
class AsyncTransferWatcherNoOp : public AsyncTransferWatcher {
public:
    void watch(std::int32_t, std::shared_ptr<async::Transfer>) override {}
    void transferDone(std::int32_t) override {}
    void notifyFlushed(const FlushToken&) override {}
    void stop() override {}
};

} // namespace vx::sys::usb
