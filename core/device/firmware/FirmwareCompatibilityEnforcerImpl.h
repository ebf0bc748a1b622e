#pragma once
// The enforcer over the packages of the product's firmware folder.
//
// What is safe to flash is read from the machine's policy on every call: packages come only from
// the configured firmware folder (an absolute path; nothing at all when it is not set), and a
// package is read only when it, its folder and every folder above can be written by
// administrators and the system alone; the bytes flashed are the bytes read and judged, once. An
// older package than the adapter runs is sent only when the policy allows downgrades. A package
// that does not take (the adapter comes back with another version) is sent again only a few times,
// each after a longer pause, and then refused with a log line.

#include "core/device/firmware/AttemptLimiter.h"
#include "core/device/firmware/FirmwareCompatibilityEnforcer.h"
#include "core/device/firmware/FirmwarePackages.h"
#include "core/sys/logger/Logged.h"

#include <functional>
#include <map>
#include <memory>

namespace vx::nazo::vx3::device {

struct FirmwarePolicy {
    // Empty: no firmware is flashed.
    std::wstring folder;
    bool allowDowngrade = false;
};

class FirmwareCompatibilityEnforcerImpl : public FirmwareCompatibilityEnforcer,
                                          public libfirmwareupdater::ProgressTracker,
                                          private sys::Logger::Logged {
public:
    using PolicySource = std::function<FirmwarePolicy()>;
    using MillisecondClock = std::function<std::int64_t()>;
    // True when only administrators and the system may write the file or folder.
    using AccessCheck = std::function<bool(const std::wstring& path)>;

    static constexpr std::uint32_t AttemptLimit = 5;
    static constexpr std::int64_t AttemptWindowMs = 300000;
    // Sends of one package that did not take before it is refused for good.
    static constexpr std::uint32_t MaxUntakenSends = 3;
    // The pause before a package that did not take is sent again; doubled after each.
    static constexpr std::int64_t ResendPauseMs = 60000;

    // Throws std::invalid_argument when the finder or any function is missing. The finder applies
    // the same access check to each package before reading it.
    FirmwareCompatibilityEnforcerImpl(
        std::unique_ptr<libfirmwareupdater::FindBestFirmwareForPexa> finder, PolicySource policy,
        AccessCheck access, MillisecondClock clock);

    int enforce(const std::string& connectionName, libfirmwareupdater::IDfuInterface& dfu) override;
    int checkCompatibility(const std::string& connectionName, bool incompatible,
                           const sys::VersionTriple& runningVersion) override;
    void progress(std::uint64_t elapsedMs, std::uint64_t remainingMs) override;

private:
    struct Sent {
        sys::VersionTriple version{};
        std::uint32_t untaken = 0;
        std::int64_t atMs = 0;
    };
    struct StatusEntry {
        FirmwareStatus status = FirmwareStatus::Assessed;
        std::wstring productName;
    };

    int assess(const std::string& name, libfirmwareupdater::IDfuInterface& dfu);
    // False when a package sent before did not take and may not be sent again yet or at all.
    bool mayResend(const std::string& name, const sys::VersionTriple& running,
                   const sys::VersionTriple& package);
    // The folder and every folder above it, up to the root.
    bool folderProtected(const std::wstring& folder);
    void forget(const std::string& name);
    void raise(std::int32_t kind, const std::wstring& productName);

    std::unique_ptr<libfirmwareupdater::FindBestFirmwareForPexa> finder_;
    PolicySource policy_;
    AccessCheck access_;
    MillisecondClock clock_;
    AttemptLimiter attempts_{AttemptLimit, AttemptWindowMs};
    std::map<std::string, Sent> sent_;
    std::wstring productName_;
    bool announced_ = false;
    std::map<std::string, StatusEntry> status_;
};

} // namespace vx::nazo::vx3::device
