#pragma once
// The one object that decides what to do with an adapter's firmware: before the device stack is
// built it brings the adapter to the shipped package when that is safe (enforce), and after the
// adapter's configuration reply it decides whether an adapter that could not be brought in line
// may still be used (checkCompatibility). Called by one thread at a time.

#include "core/device/firmware/IDfuInterface.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>
#include <string>

namespace vx::nazo::vx3::device {

enum class FirmwareStatus : std::int32_t {
    Assessed = 0,
    FirmwareTooEarly = 1,
    NoDfuInterface = 2,
    AttemptsExhausted = 3,
};

struct FirmwareUpdatingEvent {
    enum Kind : std::int32_t {
        UpdateInProgress = 0,
        UpdateComplete = 1,
        UpdateNotApplied = 2,
        DeviceRejected = 3,
    };
    std::int32_t kind = UpdateInProgress;
    std::wstring productName;
};

// Results of enforce.
namespace EnforceResult {
constexpr int UpdateFailed = 1;
constexpr int TooManyAttempts = 2;
constexpr int NothingToSend = 3;
constexpr int PackageSent = 4;
constexpr int NoDfuInterface = 5;
} // namespace EnforceResult

class FirmwareCompatibilityEnforcer : public sys::EventTemplate<FirmwareUpdatingEvent>::Source {
public:
    virtual int enforce(const std::string& connectionName,
                        libfirmwareupdater::IDfuInterface& dfu) = 0;
    // 0 use the adapter, 1 not now, 2 rejected.
    virtual int checkCompatibility(const std::string& connectionName, bool incompatible,
                                   const sys::VersionTriple& runningVersion) = 0;
};

} // namespace vx::nazo::vx3::device
