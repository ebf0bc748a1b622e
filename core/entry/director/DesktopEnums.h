/*
 * Ties each enumeration to the option layer in two steps. Every type has its own read and write
 * overload in desktop_texts, and a specialisation of EnumTexts forwards to the overload that
 * matches its type. Code that works on EnumTexts therefore needs only the enumeration type, while
 * the word tables stay out of the header.
 */
#pragma once
// The enumerations of the stored display-side configuration, with their option texts (one word,
// exact case; the value is the position in the table).

#include "core/sys/option/Enum.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace vx::tk::desktop {

// The explicit numbers double as indexes into the word tables, so a changed value needs its word
// moved too.
struct Activity {
    enum Enum : std::int32_t { Extend = 0, Clone = 1, Off = 2 };
};
// Numbered apart from Activity: Off is 1 here but 2 there, and Clone is 0 here but 1 there.
// Convert by name, as currentActivity does, not by cast.
struct ActivityWhenDetached {
    enum Enum : std::int32_t { Clone = 0, Off = 1 };
};
struct CloneBehaviour {
    enum Enum : std::int32_t { TmmLike = 0, LetterBox = 1, CropAndCenter = 2 };
};
// Plain carrier for three separately stored options; SourceConfiguration sets and returns them
// together. Its aggregate initialisation there relies on this field order: state, o4VCap,
// lastVideoO4VCap.
struct O4VBehaviour {
    enum State : std::int32_t { Disabled = 0, Enabled = 1 };
    State state = Disabled;
    std::int32_t o4VCap = 0;
    std::int32_t lastVideoO4VCap = 0;
};

} // namespace vx::tk::desktop

namespace vx::tk::behaviour {

struct OnNewDeviceActivity {
    enum Enum : std::int32_t { Off = 0, Mirror = 1, Extend = 2, Primary = 3, DockMode = 4 };
};
// MirrorOff is a value of its own, 2, and not a bit mask of the other two, which would give 1.
struct AllowedActivitiesWhenDetached {
    enum Enum : std::int32_t { Mirror = 0, Off = 1, MirrorOff = 2 };
};

} // namespace vx::tk::behaviour

namespace vx::sys::option {

namespace desktop_texts {
void read(std::istream& stream, tk::desktop::Activity::Enum& value);
void write(std::ostream& stream, tk::desktop::Activity::Enum value);
void read(std::istream& stream, tk::desktop::ActivityWhenDetached::Enum& value);
void write(std::ostream& stream, tk::desktop::ActivityWhenDetached::Enum value);
void read(std::istream& stream, tk::desktop::CloneBehaviour::Enum& value);
void write(std::ostream& stream, tk::desktop::CloneBehaviour::Enum value);
void read(std::istream& stream, tk::desktop::O4VBehaviour::State& value);
void write(std::ostream& stream, tk::desktop::O4VBehaviour::State value);
void read(std::istream& stream, tk::behaviour::OnNewDeviceActivity::Enum& value);
void write(std::ostream& stream, tk::behaviour::OnNewDeviceActivity::Enum value);
void read(std::istream& stream, tk::behaviour::AllowedActivitiesWhenDetached::Enum& value);
void write(std::ostream& stream, tk::behaviour::AllowedActivitiesWhenDetached::Enum value);
} // namespace desktop_texts

// Type is written from namespace vx down, because the macro is expanded inside vx::sys::option.
// One enumeration does not convert to another, so a type without its own overloads fails to
// compile once these functions are built. A specialisation must also be visible before the first
// use that would instantiate the general template.
#define VX_DESKTOP_ENUM_TEXTS(Type)                                                                \
    template <> struct EnumTexts<Type> {                                                           \
        static void read(std::istream& stream, Type& value) {                                      \
            desktop_texts::read(stream, value);                                                    \
        }                                                                                          \
        static void write(std::ostream& stream, Type value) {                                      \
            desktop_texts::write(stream, value);                                                   \
        }                                                                                          \
    };
VX_DESKTOP_ENUM_TEXTS(tk::desktop::Activity::Enum)
VX_DESKTOP_ENUM_TEXTS(tk::desktop::ActivityWhenDetached::Enum)
VX_DESKTOP_ENUM_TEXTS(tk::desktop::CloneBehaviour::Enum)
VX_DESKTOP_ENUM_TEXTS(tk::desktop::O4VBehaviour::State)
VX_DESKTOP_ENUM_TEXTS(tk::behaviour::OnNewDeviceActivity::Enum)
VX_DESKTOP_ENUM_TEXTS(tk::behaviour::AllowedActivitiesWhenDetached::Enum)
#undef VX_DESKTOP_ENUM_TEXTS

} // namespace vx::sys::option
