#pragma once
// The one thread on which a network link does all of its protocol work: it owns a worker per
// open stream, lets the workers turn queued commands into packets, lets the link receive, run
// its timers and send, and sleeps on everything that can bring work when nobody has any. Other
// threads reach it through a bounded command queue (posters are serialised by a lock) and
// through the workers' own queues.
//
// An error of a cycle is reported as a TransportErrorEvent and makes every worker abort. An
// error that ends the link (any error that is not a SystemError) also stops polling it, while
// commands and workers are still served, so that every waiting caller returns and streams can
// still be removed.
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/threads/Fifo.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"
#include "core/sys/threads/WaitableSet.h"
#include "core/transport/Transport.h"
#include "core/transport/network/StreamWorker.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace vx::nazo::vx3::transport {

class AsyncTransportThreadInterface {
public:
    virtual ~AsyncTransportThreadInterface() = default;
    virtual void removeStream(std::uint32_t streamId) = 0;
    // Logs the text and raises the error event.
    virtual void reportError(const std::string& text) = 0;
};

struct TransportThreadCommand {
    enum Kind : std::int32_t { AddStream = 0, RemoveStream = 1, Stop = 3 };
    std::int32_t kind = -1;
    std::uint32_t streamId = 0;
    std::int32_t value = 0;
    StreamWorkerImpl** result = nullptr;
};

class AsyncTransportThread : public AsyncTransportThreadInterface,
                             public sys::Thread,
                             public sys::EventTemplate<TransportErrorEvent>::Source,
                             public virtual sys::instrumentation::Instrumented {
public:
    static constexpr std::uint32_t CommandCapacity = 16;
    static constexpr std::size_t MaxStreams = 62;
    static constexpr std::uint32_t BacklogRetryUs = 1000;

    // Starts at once. The link is not owned and outlives the thread.
    explicit AsyncTransportThread(AsyncTransportCommon& impl);
    // Every stream must have been removed.
    ~AsyncTransportThread() override;

    // Waits in 500 ms slices while the queue is full, and, when asked, until the thread has
    // taken every queued command.
    void postCommand(const TransportThreadCommand& command, bool waitUntilTaken);
    // Stops the body and joins it; commands still queued are dropped.
    void stop();
    // The new worker, or null when the stream id has one already.
    StreamWorkerImpl* addStream(std::uint32_t streamId, std::int32_t direction);
    void removeStream(std::uint32_t streamId) override;
    void reportError(const std::string& text) override;

    std::uint32_t timeoutWakeups() const { return timeoutWakeups_.get(); }

protected:
    void run() override;

private:
    // The tests' view of its state.
    friend struct AsyncTransportThreadTestAccess;

    void cycle();
    void executeFirstCommand();
    void sleep();
    void rebuildWaitSet();
    void abortWorkers();

    std::atomic<bool> running_{false};
    std::atomic<bool> linkFailed_{false};
    // Set when the body has returned: nobody takes commands any more.
    std::atomic<bool> ended_{false};
    // Stands in for the receive readiness of a link that has ended.
    sys::Flag neverRaised_{false, true};
    sys::WaitableSet waitSet_;
    AsyncTransportCommon& impl_;
    std::map<std::uint32_t, std::unique_ptr<StreamWorkerImpl>> workers_;
    sys::Fifo<TransportThreadCommand, CommandCapacity> commands_;
    sys::CriticalSection postLock_;
    sys::instrumentation::Counter32 sleeps_;
    sys::instrumentation::Counter32 recvWakeups_;
    sys::instrumentation::Counter32 sendWakeups_;
    sys::instrumentation::Counter32 timeoutWakeups_;
    sys::instrumentation::Counter64 totalSleepMs_;
};

} // namespace vx::nazo::vx3::transport
