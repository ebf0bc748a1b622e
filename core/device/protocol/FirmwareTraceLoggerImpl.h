#pragma once
// `enabled` changes only under the lock; the announcement (channel's delivery thread) and the
// fetch (the owner's thread) read it without.

#include "core/device/protocol/FirmwareTraceLogger.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <atomic>

namespace vx::nazo::vx3::device {

class FirmwareTraceLoggerImpl : public sys::Logger::Logged, public FirmwareTraceLogger {
public:
    static constexpr std::uint32_t BacklogLimit = 100;
    static constexpr std::uint64_t MaximumLogFileSize = 204800;

    // Switches the firmware's trace events on and raises FirmwareTraceEvent, so that text the
    // firmware holds already is fetched at once.
    FirmwareTraceLoggerImpl(ManagementProtocolIo& channel, const std::string& deviceName);
    // Switches the trace events off when they are on.
    ~FirmwareTraceLoggerImpl() override;

    void fetchTraceMessages() override;
    void setEnabled(bool on) override;

private:
    // The tests' view of its state.
    friend struct FirmwareTraceLoggerImplTestAccess;

    void onTraceEvent();
    void sendEnable(bool on);

    ManagementProtocolIo& channel_;
    std::atomic<bool> enabled_{false};
    sys::CriticalSection lock_;
    std::atomic<std::uint32_t> eventsReceived_{0};
    std::uint32_t backlog_ = 0;
    // Last, so that no announcement arrives before the rest is built.
    ManagementProtocolIo::EventSubscriber subscriber_;
};

} // namespace vx::nazo::vx3::device
