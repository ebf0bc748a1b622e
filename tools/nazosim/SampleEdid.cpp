#include "tools/nazosim/SampleEdid.h"

#include <algorithm>
#include <numeric>

namespace vx::nazosim {

namespace sample_edid {

void sealBlock(std::uint8_t* block) {
    const unsigned sum = std::accumulate(block, block + 127, 0u);
    block[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

} // namespace sample_edid

std::vector<std::uint8_t> sampleEdid(int extensionBlocks) {
    const int extensions = std::clamp(extensionBlocks, 0, 7);
    std::vector<std::uint8_t> edid(128 * static_cast<std::size_t>(1 + extensions), 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    // Five bits a letter, 'A' = 1, big-endian.
    const std::uint16_t maker = ((('V' - '@') << 10) | (('X' - '@') << 5) | ('S' - '@')) & 0x7FFF;
    edid[8] = static_cast<std::uint8_t>(maker >> 8);
    edid[9] = static_cast<std::uint8_t>(maker & 0xFF);
    edid[10] = 0x02;
    edid[12] = 0x07;
    edid[16] = 1;
    edid[17] = 35;
    edid[18] = 1;
    edid[19] = 3;
    edid[20] = 0x80;
    edid[21] = 52;
    edid[22] = 29;
    edid[23] = 120;
    edid[24] = 0x0A;
    for (std::size_t i = 38; i < 54; ++i)
        edid[i] = 0x01;
    // 148.5 MHz, 1920 + 280, 1080 + 45, sync 88 + 44 / 4 + 5, positive syncs.
    const std::uint8_t detailed[18] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                       0x2C, 0x45, 0x00, 0x08, 0x22, 0x21, 0x00, 0x00, 0x1E};
    std::copy(std::begin(detailed), std::end(detailed), edid.begin() + 54);
    const std::uint8_t name[18] = {0x00, 0x00, 0x00, 0xFC, 0x00, 'N', 'a', 'z', 'o',
                                   's',  'i',  'm',  0x0A, ' ',  ' ', ' ', ' ', ' '};
    std::copy(std::begin(name), std::end(name), edid.begin() + 72);
    for (const std::size_t offset : {90u, 108u})
        edid[offset + 3] = 0x10;
    edid[126] = static_cast<std::uint8_t>(extensions);
    sample_edid::sealBlock(edid.data());
    for (int k = 1; k <= extensions; ++k) {
        std::uint8_t* block = edid.data() + 128 * k;
        block[0] = 0x02; // CEA-861
        block[1] = 0x03;
        block[2] = 0x04; // no data blocks, no detailed timings
        sample_edid::sealBlock(block);
    }
    return edid;
}

} // namespace vx::nazosim
