#pragma once
// The EDID of the simulator's sample monitor, written from the EDID byte layout: EDID 1.3,
// maker "VXS", a detailed 1920 x 1080 at 60 Hz timing, the name "Nazosim", and as many empty
// CEA-861 extension blocks as asked for (at most 7: 8 blocks fill the 1024 bytes an EDID holds).

#include <cstdint>
#include <vector>

namespace vx::nazosim {

std::vector<std::uint8_t> sampleEdid(int extensionBlocks);

} // namespace vx::nazosim
