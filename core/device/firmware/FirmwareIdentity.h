#pragma once
// What identifies a firmware: of an adapter (running and earliest accepted version) or of a
// package file (its version), with the verdict of comparing the two.

#include "core/sys/text/HexText.h"

#include <array>
#include <cstdint>
#include <string>

namespace vx::nazo::vx3::libfirmwareupdater {

struct FirmwareIdentity {
    sys::VersionTriple version{};
    sys::VersionTriple earliestVersion{};
    // Printable ASCII padded with NUL bytes; not NUL-terminated when all 8 are used.
    std::array<char, 8> firmwareId{};
    // 0 when the record is valid.
    std::int32_t status = 0;
};

// Versions compare byte by byte, the first byte first.
bool versionLess(const sys::VersionTriple& left, const sys::VersionTriple& right);
std::string versionText(const sys::VersionTriple& version);
// The identifier's characters up to the first NUL (at most 8).
std::string firmwareIdText(const std::array<char, 8>& firmwareId);

enum class VersionDifference : std::int32_t {
    Unknowable = 0,
    IdMismatch = 1,
    TooEarlyForDevice = 2,
    OlderThanCurrent = 3,
    MatchesCurrent = 4,
    NewerThanCurrent = 5,
};

// The printed form; throws std::runtime_error for a value outside the enumeration.
std::string versionDifferenceName(VersionDifference difference);

} // namespace vx::nazo::vx3::libfirmwareupdater
