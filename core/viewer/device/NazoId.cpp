/*
 * Reads an output identifier written as "name^index". The last caret separates the two, so the
 * name may hold carets itself, and a missing or unreadable index counts as 0.
 */
#include "core/viewer/device/DeviceManagerInterfaces.h"

#include <cctype>
#include <limits>

namespace vx::viewer::nazo {

NazoId NazoId::parse(const std::string& text) {
    const std::size_t separator = text.rfind('^');
    if (separator == std::string::npos)
        return {text, 0};
    NazoId id{text.substr(0, separator), 0};
    std::size_t at = separator + 1;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::int64_t value = 0;
    // The digits are gathered as a positive 64-bit number, so the limit after a minus sign is
    // 2147483648, one more than after a plus. "a^99999999999" stops at 2147483647 and the
    // remaining digits are skipped.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        value = value * 10 + (text[at++] - '0');
        if (value > limit) {
            value = limit;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
        }
    }
    id.index = static_cast<std::int32_t>(negative ? -value : value);
    return id;
}

} // namespace vx::viewer::nazo
