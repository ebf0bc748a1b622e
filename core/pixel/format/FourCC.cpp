/*
 * Renders a code as exactly four characters, lowest byte first, and streams that same text.
 */
#include "core/pixel/format/FourCC.h"

namespace vx::sys {

std::string FourCC::text() const {
    std::string result(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::int8_t>((value_ >> (8 * i)) & 0xFF);
        // The signed cast makes bytes 128 to 255 negative, so 0xE9 becomes -23 and gives "?".
        if (byte < 32)
            result[static_cast<std::size_t>(i)] = byte == 0 ? ' ' : '?';
        else
            result[static_cast<std::size_t>(i)] = static_cast<char>(byte);
    }
    return result;
}

std::ostream& operator<<(std::ostream& out, FourCC code) {
    return out << code.text();
}

} // namespace vx::sys
