#pragma once
// The machine's rules for flashing adapters, read from the machine's settings.

#include "core/device/firmware/FirmwareCompatibilityEnforcerImpl.h"

namespace vx::nazo::vx3::device {

// The folder is the configuration root ("ConfigRoot"), kept only when it is an absolute path,
// so that a missing or relative setting never makes the drive root or the working folder the
// source of firmware. Downgrades are allowed only when the DWORD "AllowFirmwareDowngrade" of
// HKLM\Software\Vextrel is set and not 0. Any thread may call it.
FirmwarePolicy readFirmwarePolicy();

std::unique_ptr<FirmwareCompatibilityEnforcer> createFirmwareCompatibilityEnforcer();

} // namespace vx::nazo::vx3::device
