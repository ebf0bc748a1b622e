#include "core/device/firmware/FirmwarePackages.h"

#include "core/sys/errors/DebugDirectory.h"

#include <filesystem>
#include <sstream>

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
    std::unique_ptr<FindAllFirmwareFiles> files, std::unique_ptr<FirmwareReader> reader)
    : files_(std::move(files)), reader_(std::move(reader)) {}

template <class Accept>
bool FindBestFirmwareForPexaImpl::newest(const std::wstring& folder, FirmwareIdentity& best,
                                         std::wstring& path, Accept accept) {
    bool taken = false;
    for (const std::wstring& name : files_->list(folder)) {
        const std::wstring candidatePath = packagePath(folder, name);
        FirmwareIdentity parsed = best;
        std::ostringstream ignored;
        if (!reader_->parse(ignored, reader_->read(candidatePath), parsed, nullptr) ||
            parsed.status != 0 || !accept(parsed))
            continue;
        if (versionLess(best.version, parsed.version)) {
            best = parsed;
            path = candidatePath;
            taken = true;
        }
    }
    return taken;
}

FirmwareIdentity FindBestFirmwareForPexaImpl::findNewest(const std::wstring& folder,
                                                         std::wstring& path) {
    path.clear();
    FirmwareIdentity best;
    best.firmwareId = {'N', 'O', 'I', 'D', ' ', ' ', ' ', '\0'};
    if (!newest(folder, best, path, [](const FirmwareIdentity&) { return true; }))
        best.status = 1;
    return best;
}

VersionDifference FindBestFirmwareForPexaImpl::findBestFor(const std::wstring& folder,
                                                           const FirmwareIdentity& adapter,
                                                           std::wstring& path) {
    path.clear();
    if (adapter.status != 0)
        return VersionDifference::Unknowable;
    FirmwareIdentity best;
    best.firmwareId = adapter.firmwareId;
    std::wstring bestPath;
    if (!newest(folder, best, bestPath, [&adapter](const FirmwareIdentity& parsed) {
            return parsed.firmwareId == adapter.firmwareId;
        }))
        return VersionDifference::Unknowable;
    if (versionLess(adapter.version, best.version)) {
        path = bestPath;
        return VersionDifference::NewerThanCurrent;
    }
    if (best.version == adapter.version)
        return VersionDifference::MatchesCurrent;
    if (!versionLess(best.version, adapter.earliestVersion)) {
        path = bestPath;
        return VersionDifference::OlderThanCurrent;
    }
    return VersionDifference::TooEarlyForDevice;
}

} // namespace vx::nazo::vx3::libfirmwareupdater
