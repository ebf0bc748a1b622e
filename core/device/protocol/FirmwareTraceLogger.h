#pragma once
// Copies the firmware's own text trace into the "FirmwareTrace" log, line by line. The adapter
// announces new text with "TraceEvent"; the logger then raises FirmwareTraceEvent, and its owner
// calls fetchTraceMessages on a thread of its own (never the channel's). A firmware that keeps
// announcing while the host fetches has its tracing switched off after 100 fetches behind.

#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <memory>
#include <string>

namespace vx::nazo::vx3::device {

struct FirmwareTraceEvent {};

class FirmwareTraceLogger : public sys::EventTemplate<FirmwareTraceEvent>::Source {
public:
    // Fetches one batch of trace text; nothing while disabled.
    virtual void fetchTraceMessages() = 0;
    virtual void setEnabled(bool on) = 0;
};

std::unique_ptr<FirmwareTraceLogger> createFirmwareTraceLogger(ManagementProtocolIo& channel,
                                                               const std::string& deviceName);

} // namespace vx::nazo::vx3::device
