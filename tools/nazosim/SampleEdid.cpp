#include "tools/nazosim/SampleEdid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vx::nazosim {

namespace sample_edid {

void sealBlock(std::uint8_t* block) {
    const unsigned sum = std::accumulate(block, block + 127, 0u);
    block[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

// A display descriptor of text: its tag, then up to 13 characters ended by a line feed and
// padded with spaces.
void textDescriptor(std::uint8_t* descriptor, std::uint8_t tag, const std::string& text) {
    std::fill(descriptor, descriptor + 18, 0);
    descriptor[3] = tag;
    std::fill(descriptor + 5, descriptor + 18, ' ');
    const std::size_t length = std::min<std::size_t>(text.size(), 13);
    std::copy_n(text.begin(), length, descriptor + 5);
    if (length < 13)
        descriptor[5 + length] = 0x0A;
}

} // namespace sample_edid

std::vector<std::uint8_t> monitorEdid(const MonitorModel& model) {
    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    const auto letter = [](char c) { return static_cast<std::uint16_t>((c - '@') & 0x1F); };
    const std::uint16_t maker = static_cast<std::uint16_t>(
        (letter(model.maker[0]) << 10) | (letter(model.maker[1]) << 5) | letter(model.maker[2]));
    edid[8] = static_cast<std::uint8_t>(maker >> 8);
    edid[9] = static_cast<std::uint8_t>(maker & 0xFF);
    edid[10] = static_cast<std::uint8_t>(model.width / 16);
    edid[11] = static_cast<std::uint8_t>(model.height / 16);
    edid[16] = 12; // week
    edid[17] = 34; // 2024
    // Version 1.4, so that the digital input is HDMI rather than the single-link DVI that a
    // version 1.3 digital input is taken for (whose 165 MHz would leave out 4K at 60 Hz).
    edid[18] = 1;
    edid[19] = 4;
    edid[20] = 0xA2; // digital, 8 bits a colour, HDMI-a
    // The panel's size in centimetres from its diagonal and shape.
    const int width = std::clamp(model.width, 640, 4095);
    const int height = std::clamp(model.height, 480, 4095);
    const double diagonal = std::hypot(double(width), double(height));
    edid[21] =
        static_cast<std::uint8_t>(std::lround(model.diagonalInches * 2.54 * width / diagonal));
    edid[22] =
        static_cast<std::uint8_t>(std::lround(model.diagonalInches * 2.54 * height / diagonal));
    edid[23] = 120;  // gamma 2.2
    edid[24] = 0x0A; // preferred timing is native, RGB
    edid[35] = 0x21; // 640 x 480 and 800 x 600 at 60 Hz
    edid[36] = 0x08; // 1024 x 768 at 60 Hz
    const std::uint8_t standard[16] = {0x81, 0xC0, 0xA9, 0xC0, 0xD1, 0xC0, 0x01, 0x01,
                                       0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
    std::copy(std::begin(standard), std::end(standard), edid.begin() + 38);

    // Reduced blanking: 160 pixels (48 front, 32 sync), and a frame's blank of at least 460 us.
    const int hBlank = 160;
    const int vBlank =
        std::max(23, static_cast<int>(std::ceil(460e-6 * 60 * height / (1 - 460e-6 * 60))));
    const long clock =
        std::lround(std::ceil((width + hBlank) * double(height + vBlank) * 60 / 1e4));
    std::uint8_t* d = edid.data() + 54;
    d[0] = static_cast<std::uint8_t>(clock & 0xFF);
    d[1] = static_cast<std::uint8_t>((clock >> 8) & 0xFF);
    d[2] = static_cast<std::uint8_t>(width & 0xFF);
    d[3] = static_cast<std::uint8_t>(hBlank & 0xFF);
    d[4] = static_cast<std::uint8_t>(((width >> 8) << 4) | (hBlank >> 8));
    d[5] = static_cast<std::uint8_t>(height & 0xFF);
    d[6] = static_cast<std::uint8_t>(vBlank & 0xFF);
    d[7] = static_cast<std::uint8_t>(((height >> 8) << 4) | (vBlank >> 8));
    d[8] = 48;
    d[9] = 32;
    d[10] = static_cast<std::uint8_t>((3 << 4) | 5);
    d[11] = 0;
    const int widthMm = edid[21] * 10;
    const int heightMm = edid[22] * 10;
    d[12] = static_cast<std::uint8_t>(widthMm & 0xFF);
    d[13] = static_cast<std::uint8_t>(heightMm & 0xFF);
    d[14] = static_cast<std::uint8_t>(((widthMm >> 8) << 4) | (heightMm >> 8));
    d[17] = 0x1A; // digital separate syncs, horizontal positive, vertical negative

    std::uint8_t* range = edid.data() + 72;
    range[3] = 0xFD;
    range[5] = 24;  // Hz
    range[6] = 75;  // Hz
    range[7] = 30;  // kHz
    range[8] = 160; // kHz
    // In 10 MHz units: the native timing's clock, and at least the 148.5 MHz of the largest
    // standard timing announced above (1920 x 1080 at 60 Hz), which a monitor whose native
    // timing is reduced blanking would otherwise rule out itself.
    range[9] = static_cast<std::uint8_t>(std::clamp<long>(clock / 1000 + 1, 15, 255));
    range[11] = 0x0A;
    std::fill(range + 12, range + 18, ' ');
    sample_edid::textDescriptor(edid.data() + 90, 0xFC, model.name);
    sample_edid::textDescriptor(edid.data() + 108, 0xFF, model.serial);
    sample_edid::sealBlock(edid.data());
    return edid;
}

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
