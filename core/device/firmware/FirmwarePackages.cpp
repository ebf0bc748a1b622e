/*
 * Picks a package from a firmware folder. Both searches run through newest, which lists,
 * access-checks, reads and parses the files and keeps the highest version that the given filter
 * accepts: findNewest accepts every identifier, findBestFor only the adapter's own. findBestFor
 * then compares the winner with the adapter's versions and hands out its path and bytes only when
 * the verdict is newer or older.
 */
#include "core/device/firmware/FirmwarePackages.h"

#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/text/StringUtils.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace vx::nazo::vx3::libfirmwareupdater {

std::vector<std::wstring> FindAllFirmwareFilesImpl::list(const std::wstring& folder) {
    if (folder.empty())
        return {};
    return sys::listFiles(folder, L"*.spkg");
}

std::wstring packagePath(const std::wstring& folder, const std::wstring& name) {
    return (std::filesystem::path(folder) / name).wstring();
}

FindBestFirmwareForPexaImpl::FindBestFirmwareForPexaImpl(
    std::unique_ptr<FindAllFirmwareFiles> files, std::unique_ptr<FirmwareReader> reader,
    AccessCheck mayRead)
    : sys::Logger::Logged("FindBestFirmwareForPexaImpl"), files_(std::move(files)),
      reader_(std::move(reader)), mayRead_(std::move(mayRead)) {
    if (!files_ || !reader_ || !mayRead_)
        throw std::invalid_argument(
            "FindBestFirmwareForPexaImpl must have a file list, a reader and an access check");
}

template <class Accept>
bool FindBestFirmwareForPexaImpl::newest(const std::wstring& folder, FirmwarePackage& best,
                                         std::wstring& path, Accept accept) {
    bool taken = false;
    for (const std::wstring& name : files_->list(folder)) {
        const std::wstring candidatePath = packagePath(folder, name);
        // Must precede the read, so that the content of a file failing the check is never looked
        // at.
        if (!mayRead_(candidatePath))
            continue;
        // The bytes stay together with the identity parsed from them, so a caller can send exactly
        // what was judged without reading the file again.
        FirmwarePackage candidate{reader_->read(candidatePath), best.identity};
        std::ostringstream ignored;
        if (!reader_->parse(ignored, candidate.bytes, candidate.identity, nullptr) ||
            candidate.identity.status != 0) {
            VX_LOG(sys::Logger::Warn)
                << "package " << sys::toNarrow(candidatePath) << " is unreadable, larger than "
                << reader_->sizeLimit() << " bytes or damaged; skipped";
            continue;
        }
        if (!accept(candidate.identity))
            continue;
        // Strictly less, so of two equal versions the first one listed stays. best starts at 0.0.0
        // in both callers, so a package numbered 0.0.0 is never taken.
        if (versionLess(best.identity.version, candidate.identity.version)) {
            best = std::move(candidate);
            path = candidatePath;
            taken = true;
        }
    }
    return taken;
}

FirmwareIdentity FindBestFirmwareForPexaImpl::findNewest(const std::wstring& folder,
                                                         std::wstring& path) {
    path.clear();
    FirmwarePackage best;
    best.identity.firmwareId = {'N', 'O', 'I', 'D', ' ', ' ', ' ', '\0'};
    // Status 1 tells the caller that no package was found; the version is then still 0.0.0.
    if (!newest(folder, best, path, [](const FirmwareIdentity&) { return true; }))
        best.identity.status = 1;
    return best.identity;
}

VersionDifference FindBestFirmwareForPexaImpl::findBestFor(const std::wstring& folder,
                                                           const FirmwareIdentity& adapter,
                                                           std::wstring& path,
                                                           FirmwarePackage& package) {
    // Cleared first so that each early return leaves an empty path, which the enforcer takes as
    // nothing to send.
    path.clear();
    package = {};
    if (adapter.status != 0)
        return VersionDifference::Unknowable;
    FirmwarePackage best;
    best.identity.firmwareId = adapter.firmwareId;
    std::wstring bestPath;
    if (!newest(folder, best, bestPath, [&adapter](const FirmwareIdentity& parsed) {
            return parsed.firmwareId == adapter.firmwareId;
        }))
        return VersionDifference::Unknowable;
    const sys::VersionTriple version = best.identity.version;
    // For an adapter running 2.3.0 with earliest version 2.0.0, package 2.4.0 is newer, 2.3.0
    // matches, 2.1.0 is older and 1.9.0 keeps this starting value.
    VersionDifference verdict = VersionDifference::TooEarlyForDevice;
    if (versionLess(adapter.version, version))
        verdict = VersionDifference::NewerThanCurrent;
    else if (version == adapter.version)
        verdict = VersionDifference::MatchesCurrent;
    else if (!versionLess(version, adapter.earliestVersion))
        verdict = VersionDifference::OlderThanCurrent;
    if (verdict == VersionDifference::NewerThanCurrent ||
        verdict == VersionDifference::OlderThanCurrent) {
        path = bestPath;
        package = std::move(best);
    }
    return verdict;
}

} // namespace vx::nazo::vx3::libfirmwareupdater
