#pragma once
// Decides when an idle adapter may be put into USB selective suspend and carries out the
// switch: the management channel and the firmware trace are quieted before the USB stack may
// suspend the device, and woken again when it must wake. Only update suspends; the setters only
// ever wake.

#include "core/device/protocol/FirmwareTraceLogger.h"
#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::device {

// The USB-level switch of a device's selective suspend, declared here for the transport's
// connection controller to answer.
class SelectiveSuspendSwitch {
public:
    virtual ~SelectiveSuspendSwitch() = default;
    // False when the link cannot carry the switch to the device: the device is then never
    // suspended, since quieting its channel would only cut the host off from it.
    virtual bool canSwitch() const = 0;
    virtual void setSelectiveSuspend(bool on) = 0;
    // The suspended device's state as the USB stack reports it.
    virtual std::uint8_t queryDeviceState() = 0;
};

class INazoSelectiveSuspender {
public:
    virtual ~INazoSelectiveSuspender() = default;
    // Suspends when allowed and not suspended (true then); wakes when no longer allowed.
    virtual bool update() = 0;
    virtual bool isSuspended() = 0;
    virtual bool setSuspendCondition(bool condition) = 0;
    virtual void setHeadsInUse(bool inUse) = 0;
    virtual bool setSuspendBlocked(bool blocked) = 0;
    virtual bool queryDeviceState() = 0;
};

class NullNazoSelectiveSuspender : public INazoSelectiveSuspender {
public:
    bool update() override { return false; }
    bool isSuspended() override { return false; }
    bool setSuspendCondition(bool) override { return false; }
    void setHeadsInUse(bool) override {}
    bool setSuspendBlocked(bool) override { return false; }
    bool queryDeviceState() override { return false; }
};

// Every operation under one re-entrant lock; called from the device manager's thread and from
// the thread that applies the device's assignment. The three collaborators are not owned.
class NazoSelectiveSuspenderImpl : public INazoSelectiveSuspender {
public:
    NazoSelectiveSuspenderImpl(ManagementProtocolIo& io, FirmwareTraceLogger& traceLogger,
                               SelectiveSuspendSwitch& controller);

    bool update() override;
    bool isSuspended() override;
    bool setSuspendCondition(bool condition) override;
    void setHeadsInUse(bool inUse) override;
    bool setSuspendBlocked(bool blocked) override;
    bool queryDeviceState() override;

private:
    bool allowed() const { return !blocked_ && (condition_ || noHeadsInUse_); }
    void wake();

    bool condition_ = false;
    bool noHeadsInUse_ = false;
    bool blocked_ = false;
    bool suspended_ = false;
    ManagementProtocolIo& io_;
    FirmwareTraceLogger& traceLogger_;
    SelectiveSuspendSwitch& controller_;
    sys::CriticalSection lock_;
};

class INazoSelectiveSuspenderFactory {
public:
    virtual ~INazoSelectiveSuspenderFactory() = default;
    virtual std::unique_ptr<INazoSelectiveSuspender> create(ManagementProtocolIo& io,
                                                            FirmwareTraceLogger& traceLogger,
                                                            SelectiveSuspendSwitch& controller) = 0;
};

// The real suspender when "USBSelectiveSuspend" of "Core" (read afresh at every call, default
// true) is set, the system is Windows 8 or later and the switch can reach the device; the null
// one otherwise. That the link cannot carry the switch is logged once per process.
class NazoSelectiveSuspenderFactory : public INazoSelectiveSuspenderFactory {
public:
    std::unique_ptr<INazoSelectiveSuspender> create(ManagementProtocolIo& io,
                                                    FirmwareTraceLogger& traceLogger,
                                                    SelectiveSuspendSwitch& controller) override;
};

// The option's value; true when it cannot be read (logged).
bool selectiveSuspendEnabled();
// The option is set and the system is Windows 8 or later.
bool selectiveSuspendAllowed();

} // namespace vx::nazo::vx3::device
