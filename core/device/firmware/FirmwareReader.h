#pragma once
// Reads and checks a firmware package file; the image itself is never interpreted.

#include "core/device/firmware/FirmwareIdentity.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vx::nazo::vx3::libfirmwareupdater {

class FirmwareReader {
public:
    virtual ~FirmwareReader() = default;
    // True when the bytes are a whole, valid package; then the identity's version, identifier
    // and status (0) are set. A description of every record and every complaint go to messages.
    virtual bool parse(std::ostream& messages, const std::vector<std::uint8_t>& bytes,
                       FirmwareIdentity& identity, std::optional<std::string>* revision) = 0;
    // The whole file; empty when it cannot be opened, is empty or is larger than sizeLimit.
    virtual std::vector<std::uint8_t> read(const std::wstring& path) = 0;
    // The largest package in bytes.
    virtual std::size_t sizeLimit() = 0;
};

} // namespace vx::nazo::vx3::libfirmwareupdater
