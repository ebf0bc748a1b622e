#pragma once
// The "PEXA" package: a 12-byte header and a table of tagged records (identifier, version,
// revision text, release type) in front of the image. Every length is checked against the
// bytes really there, so a damaged or hostile file fails cleanly.

#include "core/device/firmware/FirmwareReader.h"

namespace vx::nazo::vx3::libfirmwareupdater {

class PexaFirmwareReader : public FirmwareReader {
public:
    static constexpr std::size_t HeaderSize = 12;

    bool parse(std::ostream& messages, const std::vector<std::uint8_t>& bytes,
               FirmwareIdentity& identity, std::optional<std::string>* revision) override;
    std::vector<std::uint8_t> read(const std::wstring& path) override;
    std::size_t sizeLimit() override { return 0x100000; }
};

} // namespace vx::nazo::vx3::libfirmwareupdater
