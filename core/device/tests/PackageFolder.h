#pragma once
// Test support: a temporary firmware folder of "PEXA" packages, and a package reader that notes
// its reads and can let someone change the folder right after one.

#include "core/device/firmware/PexaFirmwareReader.h"
#include "core/device/tests/PexaPackage.h"
#include "core/sys/text/HexText.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vx::nazo::vx3::libfirmwareupdater::test {

class PackageFolder {
public:
    PackageFolder() {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("vx-firmware-" + std::to_string(++serial) + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(path_);
    }
    ~PackageFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::vector<std::uint8_t> add(const std::string& name, const std::string& id,
                                  sys::VersionTriple version, std::size_t imageSize = 6000) {
        const auto bytes = pexaPackage(
            {identifierRecord(id), versionRecord(version.first, version.second, version.third)},
            imageSize);
        write(name, bytes);
        return bytes;
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::wstring folder() const { return path_.wstring(); }
    std::wstring pathOf(const std::string& name) const { return (path_ / name).wstring(); }

private:
    std::filesystem::path path_;
};

// The package reader, noting each read in the world's log; once, right after a read, it can let
// someone else change the folder.
struct WatchedReader : FirmwareReader {
    explicit WatchedReader(std::vector<std::wstring>& readLog) : log(readLog) {}
    bool parse(std::ostream& messages, const std::vector<std::uint8_t>& bytes,
               FirmwareIdentity& identity, std::optional<std::string>* revision) override {
        return inner.parse(messages, bytes, identity, revision);
    }
    std::vector<std::uint8_t> read(const std::wstring& path) override {
        log.push_back(L"read " + path);
        std::vector<std::uint8_t> bytes = inner.read(path);
        if (afterRead)
            std::exchange(afterRead, nullptr)();
        return bytes;
    }
    std::size_t sizeLimit() override { return inner.sizeLimit(); }

    std::vector<std::wstring>& log;
    PexaFirmwareReader inner;
    std::function<void()> afterRead;
};

} // namespace vx::nazo::vx3::libfirmwareupdater::test
