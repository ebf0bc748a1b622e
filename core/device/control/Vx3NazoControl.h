#pragma once
// The control of one head of a current-generation adapter, as the device manager drives it in
// addition to what the viewers use: it keeps working while the adapter is away, and the device
// manager moves devices in and out of it under its lock.
//
// Attaching a device: lock, attachDevice, (the device applies its head assignment), bindHead,
// checkMonitor, attachWindowLocked, unlock. Removing one: lock, detachDevice, shutDown, unlock.
// bindHead, checkMonitor, attachDevice, detachDevice and attachWindowLocked expect the caller to
// hold the lock taken by lock(); the lock is re-entrant, so a device event raised on the holding
// thread proceeds.

#include "core/manager/nazo/AdapterInfo.h"
#include "core/viewer/device/NazoControl.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::nazo::vx3::device {

class Device;

class Vx3NazoControl : public viewer::nazo::NazoControl, public viewer::nazo::IDdcCiDisplayDevice {
public:
    ~Vx3NazoControl() override = default;

    // The identifier's text form, "name^index".
    virtual std::string getIdText() const = 0;
    // The extra field of the adapter description handed in at creation.
    virtual std::uint32_t getAdapterExtra() const = 0;
    // The record the device manager gave the control at creation.
    virtual vx::nazo::AdapterInfo getAdapterInfo() const = 0;
    virtual void setOutputConfiguration(std::uint32_t value) = 0;
    // True without a device.
    virtual bool getFamilyFlag() const = 0;
    // 0 without a device.
    virtual std::uint8_t getHeadCount() const = 0;

    // Takes the control's lock (and the canvas's) and keeps it after returning.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    // Requires the lock and no device attached.
    virtual void attachDevice(std::shared_ptr<Device> device) = 0;
    // With a device: a fresh device window for the head, and the state from its monitor.
    virtual void bindHead() = 0;
    // Hands the canvas held since lock() to the current device window.
    virtual void attachWindowLocked() = 0;
    // Re-applies mode and blanking after a rebind, or tells the viewer the monitor changed.
    virtual void checkMonitor() = 0;
    // Requires the lock; the control keeps its canvas, requested mode and blanking mode.
    virtual void detachDevice() = 0;
    // Powers the monitor down (when connected) and tells the viewer the adapter is gone.
    virtual void shutDown() = 0;
};

} // namespace vx::nazo::vx3::device
