/*
 * Expands numbered placeholders in one left-to-right pass; inserted arguments are not scanned
 * again, so a percent sign inside one stays literal.
 */
#include "core/sys/instrumentation/NameFormatter.h"

namespace vx::sys::instrumentation {

std::string formatPlaceholders(const std::string& text, const std::vector<std::string>& arguments) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == '%') {
            result += '%';
            ++i;
        } else if (next >= '0' && next <= '9') {
            const std::size_t number = static_cast<std::size_t>(next - '0');
            if (number >= 1 && number <= arguments.size())
                result += arguments[number - 1];
            // The digit is consumed even when nothing was inserted: with one argument, "a%2b"
            // gives "ab".
            ++i;
        } else {
            result += '%';
        }
    }
    return result;
}

} // namespace vx::sys::instrumentation
