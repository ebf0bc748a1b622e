#pragma once
// The EDID of the simulator's sample monitor, written from the EDID byte layout: EDID 1.3,
// maker "VXS", a detailed 1920 x 1080 at 60 Hz timing, the name "Nazosim", and as many empty
// CEA-861 extension blocks as asked for (at most 7: 8 blocks fill the 1024 bytes an EDID holds).

#include <cstdint>
#include <string>
#include <vector>

namespace vx::nazosim {

std::vector<std::uint8_t> sampleEdid(int extensionBlocks);

// A monitor as a shop sells it: a maker's three letters, a model name (up to 13 characters), a
// serial text, its panel's native size and its diagonal. Its EDID 1.3 block prefers the native
// size at 60 Hz with reduced blanking, offers 640 x 480, 800 x 600 and 1024 x 768 (established)
// and 1280 x 720, 1600 x 900 and 1920 x 1080 (standard timings) at 60 Hz, and states its range
// limits, name and serial.
struct MonitorModel {
    char maker[3] = {'V', 'X', 'S'};
    std::string name = "Nazosim";
    std::string serial = "0001";
    int width = 1920;
    int height = 1080;
    int diagonalInches = 24;
};

std::vector<std::uint8_t> monitorEdid(const MonitorModel& model);

} // namespace vx::nazosim
