#pragma once
// The firmware packages of the product's firmware folder and the choice among them.

#include "core/device/firmware/FirmwareReader.h"
#include "core/sys/logger/Logged.h"

#include <functional>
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

// A package as it was read and judged: these bytes, and no later read of the file, are what may
// be flashed.
struct FirmwarePackage {
    std::vector<std::uint8_t> bytes;
    FirmwareIdentity identity;
};

class FindBestFirmwareForPexa {
public:
    virtual ~FindBestFirmwareForPexa() = default;
    // The newest valid package of any identifier; status 1 when there is none.
    virtual FirmwareIdentity findNewest(const std::wstring& folder, std::wstring& path) = 0;
    // The newest package with the adapter's identifier, compared with what the adapter runs;
    // path and package are set when the package should be sent.
    virtual VersionDifference findBestFor(const std::wstring& folder,
                                          const FirmwareIdentity& adapter, std::wstring& path,
                                          FirmwarePackage& package) = 0;
};

// Each package file is read once, and only after the access check has passed it.
class FindBestFirmwareForPexaImpl : public FindBestFirmwareForPexa, private sys::Logger::Logged {
public:
    // True when the file may be read: only those who may also flash may write it.
    using AccessCheck = std::function<bool(const std::wstring& path)>;

    // Throws std::invalid_argument when any collaborator is missing.
    FindBestFirmwareForPexaImpl(std::unique_ptr<FindAllFirmwareFiles> files,
                                std::unique_ptr<FirmwareReader> reader, AccessCheck mayRead);
    FirmwareIdentity findNewest(const std::wstring& folder, std::wstring& path) override;
    VersionDifference findBestFor(const std::wstring& folder, const FirmwareIdentity& adapter,
                                  std::wstring& path, FirmwarePackage& package) override;

private:
    // The newest package that parses into a copy of best.identity and that accept takes.
    template <class Accept>
    bool newest(const std::wstring& folder, FirmwarePackage& best, std::wstring& path,
                Accept accept);

    std::unique_ptr<FindAllFirmwareFiles> files_;
    std::unique_ptr<FirmwareReader> reader_;
    AccessCheck mayRead_;
};

// A package's path: the folder and the file name joined by the platform's separator.
std::wstring packagePath(const std::wstring& folder, const std::wstring& name);

} // namespace vx::nazo::vx3::libfirmwareupdater
