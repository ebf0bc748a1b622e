/*
 * Builds package bytes in memory for tests. Callers describe tagged records, and pexaPackage joins
 * them into one record area, sets a 12-byte header in front and a patterned image behind, and
 * fills in the total length last, once the whole size is known.
 */
#pragma once
// Test support: builds "PEXA" package files record by record.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::nazo::vx3::libfirmwareupdater::test {

struct PexaRecord {
    std::string tag; // two letters
    std::vector<std::uint8_t> value;
};

inline PexaRecord identifierRecord(const std::string& id) {
    std::vector<std::uint8_t> value(id.begin(), id.end());
    // The value is 8 bytes for any id: a shorter one is filled with zeros and a longer one is cut.
    value.resize(8, 0);
    return {"RD", value};
}

inline PexaRecord versionRecord(std::uint8_t major, std::uint8_t minor, std::uint8_t patch) {
    return {"VE", {major, minor, patch}};
}

// Header, the records (odd values padded) and imageSize bytes of image after them.
inline std::vector<std::uint8_t> pexaPackage(const std::vector<PexaRecord>& records,
                                             std::size_t imageSize = 16) {
    std::vector<std::uint8_t> area;
    for (const PexaRecord& record : records) {
        area.push_back(static_cast<std::uint8_t>(record.tag[0]));
        area.push_back(static_cast<std::uint8_t>(record.tag[1]));
        area.push_back(static_cast<std::uint8_t>(record.value.size() & 0xFF));
        area.push_back(static_cast<std::uint8_t>(record.value.size() >> 8));
        area.insert(area.end(), record.value.begin(), record.value.end());
        // The stored length leaves the padding out: a version record says 3 but takes 4 + 3 + 1 =
        // 8 bytes, so a reader has to skip the extra byte itself.
        if (record.value.size() % 2)
            area.push_back(0);
    }
    // Bytes 4 to 7 stay zero until the total is known. The area size has only 16 bits, low byte
    // first, so the records together must stay below 65536 bytes.
    std::vector<std::uint8_t> bytes = {'P',
                                       'E',
                                       'X',
                                       'A',
                                       0,
                                       0,
                                       0,
                                       0,
                                       12,
                                       0,
                                       static_cast<std::uint8_t>(area.size() & 0xFF),
                                       static_cast<std::uint8_t>(area.size() >> 8)};
    bytes.insert(bytes.end(), area.begin(), area.end());
    for (std::size_t i = 0; i < imageSize; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 7));
    const auto total = static_cast<std::uint32_t>(bytes.size());
    // The total counts header, records and image, low byte first. An identifier and a version
    // record with a 6000-byte image give 12 + 12 + 8 + 6000 = 6032, stored as 90 17 00 00 in
    // hexadecimal.
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(total >> (8 * i));
    return bytes;
}

} // namespace vx::nazo::vx3::libfirmwareupdater::test
