/*
 * Keeps firmware trace text flowing into the log by a cycle of events. An announcement from the
 * adapter raises FirmwareTraceEvent, the owner answers with fetchTraceMessages, and each
 * successful fetch raises the event again until the adapter has nothing waiting. A counter of
 * announcements, compared before and after each fetch, shows whether the host keeps up; too large
 * a backlog switches tracing off.
 */
#include "core/device/protocol/FirmwareTraceLoggerImpl.h"

#include "core/device/protocol/DeviceRecords.h"

namespace vx::nazo::vx3::device {

FirmwareTraceLoggerImpl::FirmwareTraceLoggerImpl(ManagementProtocolIo& channel,
                                                 const std::string& deviceName)
    : sys::Logger::Logged("FirmwareTraceLogger", deviceName, "FirmwareTrace", MaximumLogFileSize),
      channel_(channel),
      subscriber_(channel, MessageId::TraceEvent, [this](const Message&) { onTraceEvent(); }) {
    sys::ScopedLock lock(lock_);
    if (!enabled_) {
        // Set before the request, because onTraceEvent ignores announcements while this is false
        // and one may arrive before the request returns.
        enabled_ = true;
        sendEnable(true);
        notify(FirmwareTraceEvent{});
    }
}

FirmwareTraceLoggerImpl::~FirmwareTraceLoggerImpl() {
    sys::ScopedLock lock(lock_);
    if (enabled_) {
        enabled_ = false;
        sendEnable(false);
    }
}

// The callers hold the lock, which keeps the requests in the same order as the changes of
// enabled_. A failure is only logged, and enabled_ keeps the value the caller set.
void FirmwareTraceLoggerImpl::sendEnable(bool on) {
    Message request;
    channel_.buildRequest(MessageId::EnableTraceEvents, 1, request);
    request[HeaderSize] = on ? 1 : 0;
    Message reply;
    const std::uint16_t result = channel_.sendAndWait(request, reply);
    if (result != Result::Success)
        VX_LOG(requestFailureLevel(result, on ? sys::Logger::Error : sys::Logger::Warn))
            << "trace events " << (on ? "on" : "off") << " failed: " << result;
}

void FirmwareTraceLoggerImpl::setEnabled(bool on) {
    {
        sys::ScopedLock lock(lock_);
        if (on == enabled_)
            return;
        enabled_ = on;
        sendEnable(on);
    }
    // Raised after the lock is released, so that a handler does not run under it. A call that
    // changes nothing has returned above and raises no event.
    if (on)
        notify(FirmwareTraceEvent{});
}

void FirmwareTraceLoggerImpl::fetchTraceMessages() {
    if (!enabled_)
        return;
    Message request;
    channel_.buildRequest(MessageId::GetTraceMessage, 0, request);
    const std::uint32_t before = eventsReceived_;
    Message reply;
    const std::uint16_t result = channel_.sendAndWait(request, reply);
    if (result == Result::Success) {
        if (const auto text = decodeTraceText(reply)) {
            std::size_t start = 0;
            while (start < text->size()) {
                // Without a further newline, find gives npos and the minimum turns that into the
                // end of the text. "a\nb" logs "a" and "b"; a trailing newline adds no empty line,
                // but an empty line in the middle is logged.
                const std::size_t end = std::min(text->find('\n', start), text->size());
                VX_LOG(sys::Logger::Info) << text->substr(start, end - start);
                start = end + 1;
            }
        }
        // Asks for another fetch after any success, since more text may be waiting; the cycle ends
        // with a Quiet result or a failure.
        notify(FirmwareTraceEvent{});
    } else if (result != Result::Quiet) {
        VX_LOG(requestFailureLevel(result, sys::Logger::Warn)) << "no trace message: " << result;
    }
    const std::uint32_t after = eventsReceived_;
    // Each fetch moves the backlog by at most one, however many announcements came during it.
    // After 60 fetches behind and 10 that kept up, it stands at 50.
    if (after > before) {
        ++backlog_;
        VX_LOG(sys::Logger::Warn) << "trace backlog " << backlog_ << ": " << after - before
                                  << " announcements during the fetch";
    } else if (backlog_ > 0) {
        --backlog_;
    }
    if (backlog_ >= BacklogLimit) {
        VX_LOG(sys::Logger::Warn) << "the firmware traces faster than it is fetched: tracing off";
        // setEnabled takes the lock itself; this method does not hold it.
        setEnabled(false);
    }
}

void FirmwareTraceLoggerImpl::onTraceEvent() {
    if (!enabled_)
        return;
    VX_LOG(sys::Logger::Debug) << "trace announced";
    // Counted before the event is raised, so a fetch that the event sets off already has this
    // announcement in its starting count.
    ++eventsReceived_;
    notify(FirmwareTraceEvent{});
}

std::unique_ptr<FirmwareTraceLogger> createFirmwareTraceLogger(ManagementProtocolIo& channel,
                                                               const std::string& deviceName) {
    return std::make_unique<FirmwareTraceLoggerImpl>(channel, deviceName);
}

} // namespace vx::nazo::vx3::device
