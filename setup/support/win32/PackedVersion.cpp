#include "setup/support/win32/PackedVersion.h"

#include "core/sys/text/StringUtils.h"

#include <array>
#include <cwchar>
#include <ostream>

namespace vx::sys {

namespace {

// Reads up to four numbers in the way "%lu<separator>%lu..." does: leading blanks before each
// number are skipped, a sign is taken, and the separator must match exactly; the count read.
int readQuad(const std::wstring& text, const wchar_t* separator,
             std::array<unsigned long, 4>& parts) {
    const wchar_t* cursor = text.c_str();
    int count = 0;
    for (; count < 4; ++count) {
        if (count > 0) {
            // A blank in the pattern matches any run of blanks, as the scanf family does.
            for (const wchar_t* expected = separator; *expected != 0; ++expected) {
                if (*expected == L' ') {
                    while (std::iswspace(static_cast<wint_t>(*cursor)))
                        ++cursor;
                } else if (*cursor == *expected) {
                    ++cursor;
                } else {
                    return count;
                }
            }
        }
        while (std::iswspace(static_cast<wint_t>(*cursor)))
            ++cursor;
        bool negative = false;
        if (*cursor == L'+' || *cursor == L'-') {
            negative = *cursor == L'-';
            ++cursor;
        }
        if (*cursor < L'0' || *cursor > L'9')
            return count;
        // Saturated, so that an overlong or negative number still reads as one above 0xFFFF
        // (strtoul wraps a negative one to a large number).
        std::uint64_t number = 0;
        for (; *cursor >= L'0' && *cursor <= L'9'; ++cursor) {
            if (number <= 0xFFFFFFFFu)
                number = number * 10 + static_cast<std::uint64_t>(*cursor - L'0');
        }
        parts[static_cast<std::size_t>(count)] =
            negative || number > 0xFFFFFFFFu ? 0xFFFFFFFFul : static_cast<unsigned long>(number);
    }
    return count;
}

} // namespace

std::wstring PackedVersion::text() const {
    return std::to_wstring(major()) + L"." + std::to_wstring(minor()) + L"." +
           std::to_wstring(build()) + L"." + std::to_wstring(revision());
}

std::ostream& operator<<(std::ostream& stream, const PackedVersion& version) {
    return stream << toNarrow(version.text());
}

bool parseVersionQuad(const std::wstring& text, PackedVersion& out) {
    std::array<unsigned long, 4> parts{};
    if (readQuad(text, L".", parts) < 4 && readQuad(text, L", ", parts) < 4)
        return false;
    for (const unsigned long part : parts) {
        if (part > 0xFFFF)
            return false;
    }
    if (parts[0] == 7 && parts[1] > 89)
        parts[1] -= 80;
    out = PackedVersion(static_cast<std::uint32_t>(parts[0]), static_cast<std::uint32_t>(parts[1]),
                        static_cast<std::uint32_t>(parts[2]), static_cast<std::uint32_t>(parts[3]));
    return true;
}

} // namespace vx::sys
