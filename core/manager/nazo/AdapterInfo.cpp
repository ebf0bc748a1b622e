/*
 * Decodes the raw description block into an AdapterInfo and formats a record for the status dump.
 */
#include "core/manager/nazo/AdapterInfo.h"

#include "core/sys/errors/Exceptions.h"

#include <sstream>

namespace vx::nazo {

// The "Address" line carries the connection name, and the "Client" line the dotted address of the
// holder, blank when there is none.
std::string AdapterInfo::statusText() const {
    std::ostringstream text;
    text << "---- Device status ----\n"
         << "\tPID:\t" << extra << "\n"
         << "\tAddress:\t" << name << "\n"
         << "\tClient:\t" << address << "\n"
         << "-----------------------";
    return text.str();
}

namespace {
// Does no bounds check: at + 1 must lie inside the block. Bytes 0x30, 0x00 give 0x3000.
std::uint16_t adapterInfoWordAt(const std::vector<std::uint8_t>& block, std::size_t at) {
    return static_cast<std::uint16_t>((block[at] << 8) | block[at + 1]);
}
} // namespace

AdapterInfo adapterInfoFromDescription(const std::vector<std::uint8_t>& block,
                                       const std::string& name) {
    // Checked before any read; the highest byte used is 29.
    if (block.size() < AdapterInfo::DescriptionSize)
        throw sys::ErrorCodeException(7);
    AdapterInfo info;
    info.name = name;
    info.infoWord = adapterInfoWordAt(block, 20);
    info.infoByte2 = block[22];
    info.infoByte = block[23];
    if (block[24] != 0 || block[25] != 0 || block[26] != 0 || block[27] != 0) {
        std::ostringstream dotted;
        // Converted to int because a std::uint8_t would be streamed as a character.
        dotted << int{block[24]} << '.' << int{block[25]} << '.' << int{block[26]} << '.'
               << int{block[27]};
        info.address = dotted.str();
    }
    info.port = adapterInfoWordAt(block, 28);
    return info;
}

} // namespace vx::nazo
