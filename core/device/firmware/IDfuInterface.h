#pragma once
// An adapter in DFU-capable state: its firmware identity and the download of a package.

#include "core/device/firmware/FirmwareIdentity.h"
#include "core/device/firmware/ProgressTracker.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vx::nazo::vx3::libfirmwareupdater {

class IDfuInterface {
public:
    virtual ~IDfuInterface() = default;
    // True when the package was sent whole; messages for a person go to the stream.
    virtual bool download(const std::vector<std::uint8_t>& package, std::ostream& messages,
                          ProgressTracker& progress) = 0;
    virtual bool isPresent() = 0;
    virtual FirmwareIdentity firmwareIdentity() = 0;
    virtual std::wstring productName() = 0;
    // The adapter's eco-mode power flag on its USB link.
    virtual void setPowerFlag(bool on) = 0;
    // The adapter's USB selective suspend, when the machine allows it at all.
    virtual void setSelectiveSuspend(bool on) = 0;
};

} // namespace vx::nazo::vx3::libfirmwareupdater
