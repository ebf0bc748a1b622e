/*
 * Runs the link and its stream workers in one loop: take commands, step the workers until none has
 * work, poll the link, and sleep when it has nothing to do. Other threads reach workers_ only
 * through commands_, where postCommand can wait until the loop has carried a command out. Errors
 * are reported as events and abort the workers; those that end the link also set linkFailed_,
 * after which the loop serves only commands and workers.
 */
#include "core/transport/network/AsyncTransportThread.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/time/StopWatch.h"

#include <algorithm>

namespace vx::nazo::vx3::transport {

AsyncTransportThread::AsyncTransportThread(AsyncTransportCommon& impl)
    : Identity("AsyncTransportThread", {}, nullptr), Logged("AsyncTransportThread"),
      Thread("AsyncTransportThread"), impl_(impl), sleeps_(this, "Sleeps", 0),
      recvWakeups_(this, "Recv wakeups", 0), sendWakeups_(this, "Send wakeups", 0),
      timeoutWakeups_(this, "Timeout wakeups", 0), totalSleepMs_(this, "Total Sleep (ms)", 0) {
    // Set before the thread starts, because run leaves its loop as soon as this is false.
    running_ = true;
    start();
}

AsyncTransportThread::~AsyncTransportThread() {
    if (!workers_.empty())
        VX_ASSERT_FAILED("every stream is removed before its transport thread ends");
    stop();
    // Streams left behind are destroyed here, after the thread, which no longer touches them.
    workers_.clear();
}

void AsyncTransportThread::stop() {
    // A thread that has ended takes no commands, so only the join remains; the destructor relies
    // on this when stop was called before.
    if (!ended_)
        postCommand(TransportThreadCommand{TransportThreadCommand::Stop, 0, 0, nullptr}, true);
    join(sys::WaitForever);
}

void AsyncTransportThread::postCommand(const TransportThreadCommand& command, bool waitUntilTaken) {
    sys::ScopedLock lock(postLock_);
    postWaiting(commands_, command);
    if (!waitUntilTaken)
        return;
    // A command leaves the queue only after it has been executed, and postLock_ keeps other
    // posters out, so an empty queue means this one is done. The check of ended_ frees the caller
    // if the thread ends first.
    while (!commands_.isEmpty() && !ended_)
        commands_.getEmptyWaitable().wait(500000);
}

StreamWorkerImpl* AsyncTransportThread::addStream(std::uint32_t streamId, std::int32_t direction) {
    StreamWorkerImpl* worker = nullptr;
    postCommand(
        TransportThreadCommand{TransportThreadCommand::AddStream, streamId, direction, &worker},
        true);
    return worker;
}

void AsyncTransportThread::removeStream(std::uint32_t streamId) {
    postCommand(TransportThreadCommand{TransportThreadCommand::RemoveStream, streamId, 0, nullptr},
                true);
}

void AsyncTransportThread::reportError(const std::string& text) {
    VX_LOG(sys::Logger::Error) << "transport error: " << text;
    notify(TransportErrorEvent{});
}

void AsyncTransportThread::run() {
    // Also when something unforeseen leaves the body: posters stop waiting for it.
    struct EndMark {
        std::atomic<bool>& ended;
        ~EndMark() { ended = true; }
    } endMark{ended_};
    sys::Thread::setCurrentPriority(6);
    rebuildWaitSet();
    while (running_) {
        try {
            cycle();
        } catch (const sys::SystemError& error) {
            // Unlike the handlers below, this one leaves linkFailed_ unset, so the link is polled
            // again after the streams are aborted.
            reportError(sys::toNarrow(error.message()));
            abortWorkers();
        } catch (const std::exception& error) {
            // The link cannot go on; its streams are told and their callers return.
            linkFailed_ = true;
            reportError(std::string("link ended: ").append(error.what()));
            abortWorkers();
        } catch (const sys::Exception& error) {
            linkFailed_ = true;
            reportError(std::string("link ended: ").append(sys::toNarrow(error.message())));
            abortWorkers();
        }
    }
    // Stop is still at the front here; removing it and whatever follows wakes a poster waiting for
    // an empty queue.
    while (!commands_.isEmpty())
        commands_.Remove();
}

void AsyncTransportThread::cycle() {
    // Stop stays in the queue, so without the check of running_ this loop would execute it
    // forever.
    while (!commands_.isEmpty() && running_)
        executeFirstCommand();
    if (!running_)
        return;
    for (bool busy = true; busy;) {
        busy = false;
        for (auto& [id, worker] : workers_)
            busy = worker->step() || busy;
    }
    if (linkFailed_ || !impl_.poll())
        sleep();
}

void AsyncTransportThread::sleep() {
    std::uint32_t wait = linkFailed_ ? sys::WaitForever : impl_.waitTimeUs();
    // Nothing signals when a reader makes room, so a backlog is looked at again soon.
    for (auto& [id, worker] : workers_) {
        if (worker->hasBacklog())
            wait = std::min<std::uint32_t>(wait, BacklogRetryUs);
    }
    if (wait == 0 || !running_)
        return;
    sleeps_ += 1;
    sys::StopWatch watch(1);
    const std::uint32_t woken = waitSet_.waitForAny(wait);
    // The index follows the order in rebuildWaitSet: 0 is the link, 1 the command queue, 2 and up
    // the workers. A wakeup by a command is not counted.
    if (woken == sys::WaitableSet::None)
        timeoutWakeups_ += 1;
    else if (woken == 0)
        recvWakeups_ += 1;
    else if (woken >= 2)
        sendWakeups_ += 1;
    totalSleepMs_ += static_cast<std::uint64_t>(watch.elapsedMs());
}

void AsyncTransportThread::executeFirstCommand() {
    // This refers to the entry still in the queue, so it must not be used after Remove.
    TransportThreadCommand& command = commands_.getFirst();
    switch (command.kind) {
    case TransportThreadCommand::AddStream: {
        StreamWorkerImpl* added = nullptr;
        // The wait set holds 64 waitables: two of the thread's and one per stream.
        if (workers_.size() < MaxStreams && workers_.find(command.streamId) == workers_.end()) {
            auto worker =
                std::make_unique<StreamWorkerImpl>(impl_, command.streamId, command.value);
            added = worker.get();
            workers_.emplace(command.streamId, std::move(worker));
            rebuildWaitSet();
            // A stream opened on a link that has ended learns it at once.
            if (linkFailed_)
                added->abortAll();
        }
        if (command.result != nullptr)
            *command.result = added;
        break;
    }
    case TransportThreadCommand::RemoveStream: {
        const auto found = workers_.find(command.streamId);
        if (found != workers_.end()) {
            workers_.erase(found);
            // The wait set still names waitables of the worker just destroyed, so it must be
            // rebuilt before the next sleep.
            rebuildWaitSet();
        }
        break;
    }
    case TransportThreadCommand::Stop:
        running_ = false;
        return;
    default:
        break;
    }
    commands_.Remove();
}

void AsyncTransportThread::rebuildWaitSet() {
    waitSet_.clear();
    // A link that has ended is no longer read: its readiness would only spin the loop.
    if (linkFailed_)
        waitSet_.add(neverRaised_);
    else
        waitSet_.add(impl_.receiveWaitable());
    // Must stay second, since sleep tells wakeups apart by position.
    waitSet_.add(commands_.getNotEmptyWaitable());
    for (auto& [id, worker] : workers_)
        worker->addWaitables(waitSet_);
}

void AsyncTransportThread::abortWorkers() {
    // Swaps the link's waitable for one that is not raised, before the loop sleeps again.
    if (linkFailed_)
        rebuildWaitSet();
    for (auto& [id, worker] : workers_)
        worker->abortAll();
}

} // namespace vx::nazo::vx3::transport
