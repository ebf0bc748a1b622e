#include "core/viewer/config/ContentHint.h"

#include "core/sys/text/StringUtils.h"

#include <cstdint>

namespace vx::viewer::nazo {

namespace {
const char* const contentHintNames[] = {"Undefined", "Video", "Text", "Auto"};
constexpr std::size_t contentHintCount = sizeof(contentHintNames) / sizeof(contentHintNames[0]);
} // namespace

std::istream& readContentHint(std::istream& stream, ContentHint::Enum& hint) {
    sys::readEnum(stream, contentHintCount, contentHintNames, hint);
    return stream;
}

std::ostream& writeContentHint(std::ostream& stream, ContentHint::Enum hint) {
    // Negative values are out of the table too; they print as their own number.
    const auto value = static_cast<std::int32_t>(hint);
    if (value < 0)
        return stream << "Unknown Enumerator Value (" << value << ")";
    return sys::writeEnum(stream, contentHintCount, contentHintNames,
                          static_cast<std::uint64_t>(value));
}

} // namespace vx::viewer::nazo
