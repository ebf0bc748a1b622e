/*
 * Converts identifiers to their text form and back, and orders them by it. Because the split is at
 * the last separator, toString followed by fromString gives the same identifier even when the name
 * contains the separator.
 */
#include "core/manager/nazo/NazoId.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace vx::nazo {

std::int32_t readNazoIndex(const std::string& text) {
    std::size_t at = 0;
    // The cast matters for bytes above 127: std::isspace is undefined for a negative char.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Accumulated as a magnitude in 64 bits and stopped at the limit, so no digit count overflows.
    constexpr std::int64_t Max = std::numeric_limits<std::int32_t>::max();
    // One above Max, because the magnitude of -2147483648 is 2147483648; a positive result is cut
    // to Max at the end.
    constexpr std::int64_t Limit = Max + 1;
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        if (magnitude > Limit)
            magnitude = Limit;
    }
    if (negative)
        return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(magnitude > Max ? Max : magnitude);
}

NazoId NazoId::fromString(const std::string& text) {
    // "a^b^3" gives the name "a^b" and the index 3.
    const std::size_t separator = text.rfind(Separator);
    if (separator == std::string::npos)
        return NazoId(text, 0);
    return NazoId(
        text.substr(0, separator),
        readNazoIndex(text.substr(separator + std::char_traits<char>::length(Separator))));
}

std::string NazoId::toString() const {
    return std::string(name_).append(Separator).append(std::to_string(index_));
}

// Agrees with operator==: index text never contains the separator, so different identifiers have
// different texts.
bool NazoId::operator<(const NazoId& other) const {
    return toString() < other.toString();
}

std::ostream& operator<<(std::ostream& out, const NazoId& id) {
    return out << id.toString();
}

} // namespace vx::nazo
