/*
 * Turns the display-side enumerations into option texts and back. Each table lists its words in
 * enumerator order, and a macro generates a read and a write per type that pass the table and its
 * length to the shared readEnum and writeEnum.
 */
#include "core/entry/director/DesktopEnums.h"

#include "core/sys/text/StringUtils.h"

#include <iterator>

namespace vx::sys::option::desktop_texts {

namespace detail {
// The position is the value: "Clone" stands second because Activity::Clone is 1, while the next
// table has it first for its 0. A new enumerator needs its word at the matching position.
const char* const activityNames[] = {"Extend", "Clone", "Off"};
const char* const whenDetachedNames[] = {"Clone", "Off"};
const char* const cloneBehaviourNames[] = {"TmmLike", "LetterBox", "CropAndCenter"};
const char* const o4VStateNames[] = {"Disabled", "Enabled"};
const char* const onNewDeviceNames[] = {"Off", "Mirror", "Extend", "Primary", "DockMode"};
const char* const allowedNames[] = {"Mirror", "Off", "MirrorOff"};

// Negative values print as the large unsigned numbers they are.
std::uint64_t numberOf(std::int32_t value) {
    // Going through 32 bits keeps the sign from being extended: -1 becomes 4294967295, not
    // 18446744073709551615.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
}
} // namespace detail

// The length is taken from the table itself, so a longer table needs no change here.
#define VX_DESKTOP_ENUM_TEXT_BODIES(Type, names)                                                   \
    void read(std::istream& stream, Type& value) {                                                 \
        readEnum(stream, std::size(detail::names), detail::names, value);                          \
    }                                                                                              \
    void write(std::ostream& stream, Type value) {                                                 \
        writeEnum(stream, std::size(detail::names), detail::names, detail::numberOf(value));       \
    }
VX_DESKTOP_ENUM_TEXT_BODIES(tk::desktop::Activity::Enum, activityNames)
VX_DESKTOP_ENUM_TEXT_BODIES(tk::desktop::ActivityWhenDetached::Enum, whenDetachedNames)
VX_DESKTOP_ENUM_TEXT_BODIES(tk::desktop::CloneBehaviour::Enum, cloneBehaviourNames)
VX_DESKTOP_ENUM_TEXT_BODIES(tk::desktop::O4VBehaviour::State, o4VStateNames)
VX_DESKTOP_ENUM_TEXT_BODIES(tk::behaviour::OnNewDeviceActivity::Enum, onNewDeviceNames)
VX_DESKTOP_ENUM_TEXT_BODIES(tk::behaviour::AllowedActivitiesWhenDetached::Enum, allowedNames)
#undef VX_DESKTOP_ENUM_TEXT_BODIES

} // namespace vx::sys::option::desktop_texts
