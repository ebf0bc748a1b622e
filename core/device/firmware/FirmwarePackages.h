#pragma once
// The firmware packages of the product's firmware folder and the choice among them.

#include "core/device/firmware/FirmwareReader.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::vx3::libfirmwareupdater {

class FindAllFirmwareFiles {
public:
    virtual ~FindAllFirmwareFiles() = default;
    // The names (not paths) of the "*.spkg" files of the folder, in the file system's order;
    // nothing for an empty folder text, which never stands for the drive root.
    virtual std::vector<std::wstring> list(const std::wstring& folder) = 0;
};

class FindAllFirmwareFilesImpl : public FindAllFirmwareFiles {
public:
    std::vector<std::wstring> list(const std::wstring& folder) override;
};

class FindBestFirmwareForPexa {
public:
    virtual ~FindBestFirmwareForPexa() = default;
    // The newest valid package of any identifier; status 1 when there is none.
    virtual FirmwareIdentity findNewest(const std::wstring& folder, std::wstring& path) = 0;
    // The newest package with the adapter's identifier, compared with what the adapter runs;
    // path is set when the package should be sent.
    virtual VersionDifference findBestFor(const std::wstring& folder,
                                          const FirmwareIdentity& adapter, std::wstring& path) = 0;
};

class FindBestFirmwareForPexaImpl : public FindBestFirmwareForPexa {
public:
    FindBestFirmwareForPexaImpl(std::unique_ptr<FindAllFirmwareFiles> files,
                                std::unique_ptr<FirmwareReader> reader);
    FirmwareIdentity findNewest(const std::wstring& folder, std::wstring& path) override;
    VersionDifference findBestFor(const std::wstring& folder, const FirmwareIdentity& adapter,
                                  std::wstring& path) override;

private:
    // The newest package that parses into a copy of start and that accept takes.
    template <class Accept>
    bool newest(const std::wstring& folder, FirmwareIdentity& best, std::wstring& path,
                Accept accept);

    std::unique_ptr<FindAllFirmwareFiles> files_;
    std::unique_ptr<FirmwareReader> reader_;
};

// A package's path: the folder and the file name joined by the platform's separator.
std::wstring packagePath(const std::wstring& folder, const std::wstring& name);

} // namespace vx::nazo::vx3::libfirmwareupdater
