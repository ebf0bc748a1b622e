#pragma once
// Carries the settings kept under HKLM\Software\Vextrel.Persist over into the live settings: the
// kernel driver's device key and the driver core's settings tree under HKLM\Software\Vextrel.

#include "core/sys/logger/Logged.h"

namespace vx::sys::win32::settings {

class PersistentSettingsApplier : public Logger::Logged {
public:
    PersistentSettingsApplier();
    PersistentSettingsApplier(const PersistentSettingsApplier&) = delete;
    PersistentSettingsApplier& operator=(const PersistentSettingsApplier&) = delete;

    // Runs every step, in order, whatever the earlier ones gave; true when none failed. A
    // functionality without persisted settings is no failure.
    bool apply();

private:
    bool applyBasicModeVideo();
    bool applyLayoutsPersistentGlobally();
    bool applyPersistentDisplays();
    bool applyNeverRemovedDevices();
    bool applyPowerSaving();
    void resetPowerSaving();
};

} // namespace vx::sys::win32::settings
