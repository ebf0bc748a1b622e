/*
 * Reads the flashing rules from the machine's settings and wires up the enforcer that applies
 * them. The enforcer is given readFirmwarePolicy as a function and not a finished policy, so the
 * settings are read when it calls, not when it is made. One path check is shared by the package
 * finder and the enforcer itself.
 */
#include "core/device/firmware/FirmwarePolicy.h"

#include "core/device/firmware/FirmwareFileAccess.h"
#include "core/device/firmware/PexaFirmwareReader.h"
#include "core/sys/settings/ConfigRoot.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/sys/win32/registry/RegistryValue.h"

#include <filesystem>

namespace vx::nazo::vx3::device {

namespace {
const sys::Logger::Logged& policyLogger() {
    static const sys::Logger::Logged logger("FirmwarePolicy");
    return logger;
}

// A RegistryException from opening the key or reading the value counts as a refusal, so a
// downgrade needs a value that was really read and is not 0.
bool downgradeAllowed() {
    using Traits = sys::win32::registry::RegistryTraits<std::wstring>;
    constexpr std::uint32_t KeyRead = 0x20019;
    try {
        const sys::win32::registry::RegistryKey<Traits> key(L"HKLM\\Software\\Vextrel", KeyRead);
        return sys::win32::registry::RegistryValue<Traits>(key, L"AllowFirmwareDowngrade")
                   .asDword() != 0;
    } catch (const sys::win32::registry::RegistryException& failure) {
        VX_LOG_AT(policyLogger(), sys::Logger::Verbose)
            << "firmware downgrades not allowed: " << sys::toNarrow(failure.message());
        return false;
    }
}
} // namespace

FirmwarePolicy readFirmwarePolicy() {
    FirmwarePolicy policy;
    const std::wstring root = sys::readConfigRoot();
    // An empty root leaves the folder as constructed without a log entry; a relative one such as
    // "firmware" leaves it so too, but is logged as an error.
    if (!root.empty() && std::filesystem::path(root).is_absolute())
        policy.folder = root;
    else if (!root.empty())
        VX_LOG_AT(policyLogger(), sys::Logger::Error)
            << "configuration root \"" << sys::toNarrow(root)
            << "\" is not an absolute path; no firmware is flashed";
    policy.allowDowngrade = downgradeAllowed();
    return policy;
}

std::unique_ptr<FirmwareCompatibilityEnforcer> createFirmwareCompatibilityEnforcer() {
    const auto protectedPath = [](const std::wstring& path) {
        return onlyAdministratorsWrite(policyLogger(), path);
    };
    auto finder = std::make_unique<libfirmwareupdater::FindBestFirmwareForPexaImpl>(
        std::make_unique<libfirmwareupdater::FindAllFirmwareFilesImpl>(),
        std::make_unique<libfirmwareupdater::PexaFirmwareReader>(), protectedPath);
    // The last argument is the enforcer's clock, in milliseconds, read anew on each call.
    return std::make_unique<FirmwareCompatibilityEnforcerImpl>(
        std::move(finder), &readFirmwarePolicy, protectedPath, [] {
            const sys::StopWatchClock& clock = sys::StopWatchClock::instance();
            return clock.ticksToMilliseconds(clock.now());
        });
}

} // namespace vx::nazo::vx3::device
