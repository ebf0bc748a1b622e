#pragma once
// The on-screen display program's arguments: the product ids of the displays it serves and the
// serial prefix of displays with the generic product id, and the usage text for arguments it
// cannot read.
//
// Without arguments, as the tray utility starts it, it serves the TQ415 and the maker's other
// panel devices present on the machine.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vx::app::osd {

struct OsdStart {
    std::vector<std::uint32_t> pids;
    std::string serialPrefix;
};

// "<pid1> <pid2> ...", each four hexadecimal digits of a USB product id; or the generic product
// id in hexadecimal ("100ff00") and a serial prefix. False with the error's text for anything
// else. No arguments give the TQ415's id alone; the caller adds the devices present.
bool parseOsdArguments(const std::vector<std::string>& arguments, OsdStart& start,
                       std::string& error);

// "Error: " and the text, then how the program is started.
void writeUsage(std::ostream& stream, const std::string& error);

} // namespace vx::app::osd
