/*
 * Converts content hints between enum value and option text, with one name table serving both
 * directions.
 */
#include "core/viewer/config/ContentHint.h"

#include "core/sys/text/StringUtils.h"

#include <cstdint>

namespace vx::viewer::nazo {

namespace {
// The position is the enum value, so the order must not change, and a new value needs its name at
// the matching index.
const char* const contentHintNames[] = {"Undefined", "Video", "Text", "Auto"};
constexpr std::size_t contentHintCount = sizeof(contentHintNames) / sizeof(contentHintNames[0]);
} // namespace

std::istream& readContentHint(std::istream& stream, ContentHint::Enum& hint) {
    sys::readEnum(stream, contentHintCount, contentHintNames, hint);
    return stream;
}

std::ostream& writeContentHint(std::ostream& stream, ContentHint::Enum hint) {
    return sys::writeSignedEnum(stream, contentHintCount, contentHintNames,
                                static_cast<std::int32_t>(hint));
}

} // namespace vx::viewer::nazo
