/*
 * Orders firmware versions and turns versions, identifiers and comparison verdicts into text.
 */
#include "core/device/firmware/FirmwareIdentity.h"

#include <stdexcept>
#include <tuple>

namespace vx::nazo::vx3::libfirmwareupdater {

// std::tie compares from left to right, and a later part counts only when the earlier ones are
// equal, so 1.9.9 is less than 2.0.0.
bool versionLess(const sys::VersionTriple& left, const sys::VersionTriple& right) {
    return std::tie(left.first, left.second, left.third) <
           std::tie(right.first, right.second, right.third);
}

std::string versionText(const sys::VersionTriple& version) {
    return std::to_string(version.first) + "." + std::to_string(version.second) + "." +
           std::to_string(version.third);
}

std::string firmwareIdText(const std::array<char, 8>& firmwareId) {
    std::string text;
    for (const char c : firmwareId) {
        // When all 8 characters are used there is no NUL, and the end of the array bounds the text
        // instead.
        if (c == '\0')
            break;
        text.push_back(c);
    }
    return text;
}

std::string versionDifferenceName(VersionDifference difference) {
    switch (difference) {
    case VersionDifference::Unknowable:
        return "Unknowable";
    case VersionDifference::IdMismatch:
        return "Id MisMatch";
    case VersionDifference::TooEarlyForDevice:
        return "Too Early For Device";
    case VersionDifference::OlderThanCurrent:
        return "Older Than Current";
    case VersionDifference::MatchesCurrent:
        return "Matches Current";
    case VersionDifference::NewerThanCurrent:
        return "Newer Than Current";
    }
    // Reached only by a value that matches no case, for instance a number cast to the enumeration.
    throw std::runtime_error("Unexpected VersionDifference");
}

} // namespace vx::nazo::vx3::libfirmwareupdater
