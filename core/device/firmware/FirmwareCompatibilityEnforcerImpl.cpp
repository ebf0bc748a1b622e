/*
 * Decides per connection name whether an adapter is sent a firmware package, and later whether
 * that adapter may be used. enforce comes first: it passes the attempt limit, the folder check,
 * the finder's verdict and the resend rule before it downloads, and leaves an outcome in status_.
 * checkCompatibility reads that entry under the same name to choose its result and the event it
 * raises. The object also hands itself to the download as progress tracker, and progress turns the
 * reported times into events.
 */
#include "core/device/firmware/FirmwareCompatibilityEnforcerImpl.h"

#include "core/device/firmware/AutoDfuSelectiveSuspend.h"
#include "core/sys/text/StringUtils.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace vx::nazo::vx3::device {

using libfirmwareupdater::FirmwareIdentity;
using libfirmwareupdater::VersionDifference;
using libfirmwareupdater::versionText;

FirmwareCompatibilityEnforcerImpl::FirmwareCompatibilityEnforcerImpl(
    std::unique_ptr<libfirmwareupdater::FindBestFirmwareForPexa> finder, PolicySource policy,
    AccessCheck folderAccess, AccessCheck parentAccess, MillisecondClock clock)
    : sys::Logger::Logged("FirmwareCompatibilityEnforcerImpl"), finder_(std::move(finder)),
      policy_(std::move(policy)), access_(std::move(folderAccess)),
      parentAccess_(std::move(parentAccess)), clock_(std::move(clock)) {
    if (!finder_ || !policy_ || !access_ || !parentAccess_ || !clock_)
        throw std::invalid_argument("FirmwareCompatibilityEnforcerImpl must have a valid "
                                    "FindBestFirmwareForPexa and GetFirmware");
}

// Tests the folder itself with access_ and each folder above it with parentAccess_. For C:\a\b
// that is access_ on C:\a\b, then parentAccess_ on C:\a and on C:\.
bool FirmwareCompatibilityEnforcerImpl::folderProtected(const std::wstring& folder) {
    const std::filesystem::path start(folder);
    for (std::filesystem::path at = start;; at = at.parent_path()) {
        if (!(at == start ? access_ : parentAccess_)(at.wstring()))
            return false;
        // A root is its own parent and a relative path runs out of parents; either ends the walk,
        // after the last folder has been tested.
        if (at == at.parent_path() || at.parent_path().empty())
            return true;
    }
}

void FirmwareCompatibilityEnforcerImpl::forget(const std::string& name) {
    attempts_.forget(name);
    status_.erase(name);
    sent_.erase(name);
}

void FirmwareCompatibilityEnforcerImpl::raise(std::int32_t kind, const std::wstring& productName) {
    FirmwareUpdatingEvent event;
    event.kind = kind;
    event.productName = productName;
    notify(event);
}

// Only a record of this same package version can hold a send back. The same package waits 60000 ms
// after its first and second send and 120000 ms after its third; after the fourth it is refused
// until the record is dropped or another version is chosen.
bool FirmwareCompatibilityEnforcerImpl::mayResend(const std::string& name,
                                                  const sys::VersionTriple& running,
                                                  const sys::VersionTriple& package) {
    const auto found = sent_.find(name);
    if (found == sent_.end() || !(found->second.version == package))
        return true;
    Sent& sent = found->second;
    if (running == sent.version)
        return true;
    if (sent.untaken >= MaxUntakenSends) {
        VX_LOG(sys::Logger::Error) << name << ": package " << versionText(package) << " was sent "
                                   << sent.untaken + 1 << " times and the adapter still runs "
                                   << versionText(running) << "; not sending it again";
        return false;
    }
    // untaken is unsigned and 0 after the first send, where subtracting 1 would wrap to a huge
    // shift count.
    const std::int64_t pause = ResendPauseMs << (sent.untaken > 0 ? sent.untaken - 1 : 0);
    if (clock_() - sent.atMs < pause) {
        VX_LOG(sys::Logger::Warn) << name << ": package " << versionText(package)
                                  << " did not take; next try after " << pause << " ms";
        return false;
    }
    return true;
}

int FirmwareCompatibilityEnforcerImpl::enforce(const std::string& name,
                                               libfirmwareupdater::IDfuInterface& dfu) {
    if (!dfu.isPresent()) {
        // The probe has logged why; an adapter that offers no DFU interface is no failure.
        VX_LOG(sys::Logger::Info) << name << ": no DFU interface, the firmware is not checked";
        status_[name] = {FirmwareStatus::NoDfuInterface, {}};
        return EnforceResult::NoDfuInterface;
    }
    const libfirmwareupdater::AutoDfuSelectiveSuspend awake(dfu);
    return assess(name, dfu);
}

int FirmwareCompatibilityEnforcerImpl::assess(const std::string& name,
                                              libfirmwareupdater::IDfuInterface& dfu) {
    const std::wstring product = dfu.productName();
    if (!attempts_.allow(name, clock_())) {
        status_[name] = {FirmwareStatus::AttemptsExhausted, product};
        VX_LOG(sys::Logger::Error) << name << ": more than " << attempts_.limit()
                                   << " update attempts within " << attempts_.windowMs() << " ms";
        return EnforceResult::TooManyAttempts;
    }
    // Stays in place even when the download fails, so checkCompatibility then raises no
    // UpdateNotApplied event.
    status_[name] = {FirmwareStatus::Assessed, product};
    const FirmwareIdentity adapter = dfu.firmwareIdentity();
    const FirmwarePolicy policy = policy_();
    // An empty folder skips this check, but FindAllFirmwareFilesImpl lists nothing for it, so the
    // call still ends as NothingToSend.
    if (!policy.folder.empty() && !folderProtected(policy.folder)) {
        VX_LOG(sys::Logger::Error)
            << name << ": the firmware folder " << sys::toNarrow(policy.folder)
            << " or a folder above it is not protected from users; "
               "nothing is sent";
        forget(name);
        return EnforceResult::NothingToSend;
    }
    std::wstring path;
    libfirmwareupdater::FirmwarePackage chosen;
    VersionDifference verdict = finder_->findBestFor(policy.folder, adapter, path, chosen);
    if (verdict == VersionDifference::OlderThanCurrent && !policy.allowDowngrade) {
        VX_LOG(sys::Logger::Warn) << name << ": package " << sys::toNarrow(path)
                                  << " is older than the running " << versionText(adapter.version)
                                  << " and downgrades are not allowed";
        // The empty path leads a refused downgrade into the branch below, while verdict keeps its
        // value for the log line there.
        path.clear();
    }
    if (path.empty()) {
        VX_LOG(sys::Logger::Info) << name << ": running " << versionText(adapter.version) << ", "
                                  << libfirmwareupdater::versionDifferenceName(verdict)
                                  << "; nothing to send";
        // Must come before the status is written, because forget erases status_ too. It also drops
        // the send record, so a package that took stops counting once a later call finds
        // MatchesCurrent.
        forget(name);
        if (verdict == VersionDifference::TooEarlyForDevice)
            status_[name] = {FirmwareStatus::FirmwareTooEarly, product};
        return EnforceResult::NothingToSend;
    }
    const std::vector<std::uint8_t>& bytes = chosen.bytes;
    const FirmwareIdentity& package = chosen.identity;
    if (!mayResend(name, adapter.version, package.version)) {
        status_[name] = {FirmwareStatus::AttemptsExhausted, product};
        return EnforceResult::TooManyAttempts;
    }
    VX_LOG(sys::Logger::Info) << name << ": running " << versionText(adapter.version)
                              << ", sending " << versionText(package.version) << " from "
                              << sys::toNarrow(path) << " ("
                              << libfirmwareupdater::versionDifferenceName(verdict) << ")";
    // Set before the download starts, because progress puts this name into the events it raises.
    productName_ = product;
    std::ostringstream messages;
    // A failed download leaves sent_ unchanged, so the resend rule counts completed sends only;
    // failures are held back by the attempt limit.
    if (!dfu.download(bytes, messages, *this)) {
        VX_LOG(sys::Logger::Error) << name << ": download of " << sys::toNarrow(path) << " failed";
        VX_LOG(sys::Logger::Error) << messages.str();
        return EnforceResult::UpdateFailed;
    }
    // Remembered so that a package the adapter does not take is not sent again and again.
    Sent& record = sent_[name];
    // A new record starts at version 0.0.0, so sending 2.1.0 first gives untaken 0 and sending it
    // again gives 1. The comparison must come before the next line overwrites the old version.
    record.untaken = record.version == package.version ? record.untaken + 1 : 0;
    record.version = package.version;
    record.atMs = clock_();
    VX_LOG(sys::Logger::Info) << name << ": sent " << versionText(package.version) << " from "
                              << sys::toNarrow(path);
    return EnforceResult::PackageSent;
}

int FirmwareCompatibilityEnforcerImpl::checkCompatibility(const std::string& name,
                                                          bool incompatible,
                                                          const sys::VersionTriple& running) {
    // A copy, because forget erases the stored entry while its product name is still needed for
    // the event. A name without an entry counts as Assessed.
    StatusEntry entry;
    if (const auto found = status_.find(name); found != status_.end())
        entry = found->second;
    if (entry.status == FirmwareStatus::NoDfuInterface) {
        std::wstring path;
        const FirmwareIdentity newest = finder_->findNewest(policy_().folder, path);
        // Without a DFU interface there is no identifier to match, so the newest package of any
        // identifier is compared. If there is none or it equals the running version, the
        // incompatible flag decides; otherwise the flag is not consulted.
        if (newest.status != 0 || newest.version == running) {
            if (incompatible) {
                forget(name);
                raise(FirmwareUpdatingEvent::DeviceRejected, entry.productName);
                return 2;
            }
            return 0;
        }
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        return name.rfind("VX3IP", 0) == 0 ? 0 : 1;
    }
    if (incompatible) {
        forget(name);
        raise(FirmwareUpdatingEvent::DeviceRejected, entry.productName);
        return 2;
    }
    // Covers FirmwareTooEarly and AttemptsExhausted: the adapter is still used, but listeners
    // learn that no update was applied.
    if (entry.status != FirmwareStatus::Assessed)
        raise(FirmwareUpdatingEvent::UpdateNotApplied, entry.productName);
    return 0;
}

void FirmwareCompatibilityEnforcerImpl::progress(std::uint64_t elapsedMs,
                                                 std::uint64_t remainingMs) {
    VX_LOG(sys::Logger::Info) << "download: " << elapsedMs << " ms elapsed, " << remainingMs
                              << " ms to go";
    // Short downloads stay silent: 1500 ms elapsed with 4000 ms to go raises the event, 1500 ms
    // with 2500 ms to go does not. announced_ keeps later reports from repeating it, and
    // completion is reported only after it.
    if (elapsedMs > 1000 && remainingMs > 3000 && !announced_) {
        raise(FirmwareUpdatingEvent::UpdateInProgress, productName_);
        announced_ = true;
    }
    if (remainingMs == 0 && announced_) {
        raise(FirmwareUpdatingEvent::UpdateComplete, productName_);
        announced_ = false;
    }
}

} // namespace vx::nazo::vx3::device
