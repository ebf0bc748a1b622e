/*
 * Builds one EDID block by writing fields at their fixed offsets into 128 zero bytes. Bytes not
 * written stay 0, among them byte 126, which says that no extension blocks follow. The checksum
 * covers all the other bytes, so it must be written last.
 */
#include "tools/vxhost/SampleMonitor.h"

#include <algorithm>
#include <numeric>

namespace vx::host {

std::vector<std::uint8_t> sampleMonitorEdid() {
    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    // "VXL": five bits a letter, 'A' = 1, big-endian.
    const std::uint16_t maker = ((('V' - '@') << 10) | (('X' - '@') << 5) | ('L' - '@')) & 0x7FFF;
    // The letters are 22, 24 and 12, which pack to 0x5B0C: 0x5B goes first, then 0x0C.
    edid[8] = static_cast<std::uint8_t>(maker >> 8);
    edid[9] = static_cast<std::uint8_t>(maker & 0xFF);
    edid[10] = 0x01; // product 0x0001
    edid[12] = 0x01; // serial number 1
    edid[16] = 1;    // week
    // The year is stored as an offset from 1990.
    edid[17] = 34;   // 2024
    edid[18] = 1;    // version 1.3
    edid[19] = 3;
    edid[20] = 0x80; // digital input
    edid[21] = 52;   // 52 x 29 cm
    edid[22] = 29;
    // Gamma is stored as its value times 100, less 100.
    edid[23] = 120; // gamma 2.2
    edid[24] = 0x0A;
    edid[35] = 0x21; // 640x480 and 800x600 at 60 Hz
    edid[36] = 0x08; // 1024x768 at 60 Hz
    for (std::size_t i = 38; i < 54; ++i)
        edid[i] = 0x01; // no standard timings
    const std::uint8_t detailed[18] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                       0x2C, 0x45, 0x00, 0x08, 0x22, 0x21, 0x00, 0x00, 0x1E};
    std::copy(std::begin(detailed), std::end(detailed), edid.begin() + 54);
    // The text field holds 13 bytes: the 12 characters of the name and the closing 0x0A fill it
    // exactly.
    const std::uint8_t name[18] = {0x00, 0x00, 0x00, 0xFC, 0x00, 'V', 'e', 'x', 't',
                                   'r',  'e',  'l',  ' ',  'D',  'e', 'm', 'o', 0x0A};
    std::copy(std::begin(name), std::end(name), edid.begin() + 72);
    for (const std::size_t offset : {90u, 108u}) {
        edid[offset + 3] = 0x10; // dummy descriptor
    }
    // The last byte brings the sum of all 128 to a multiple of 256. The outer % 256 turns 256 into
    // 0 when the others already add up to one.
    const unsigned sum = std::accumulate(edid.begin(), edid.end() - 1, 0u);
    edid[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    return edid;
}

} // namespace vx::host
