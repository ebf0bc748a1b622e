#pragma once
// The content hint of a viewer's configuration and its option texts: 0 "Undefined", 1 "Video",
// 2 "Text", 3 "Auto"; any other value is written "Unknown Enumerator Value (<value>)".

#include "core/entry/director/DisplayViewerProvider.h"
#include "core/sys/option/Enum.h"

#include <istream>
#include <ostream>

namespace vx::viewer::nazo {

namespace ContentHint = tk::posixvxm::contentHint;

std::istream& readContentHint(std::istream& stream, ContentHint::Enum& hint);
std::ostream& writeContentHint(std::ostream& stream, ContentHint::Enum hint);

} // namespace vx::viewer::nazo

namespace vx::sys::option {

template <> struct EnumTexts<tk::posixvxm::contentHint::Enum> {
    static void read(std::istream& stream, tk::posixvxm::contentHint::Enum& value) {
        viewer::nazo::readContentHint(stream, value);
    }
    static void write(std::ostream& stream, tk::posixvxm::contentHint::Enum value) {
        viewer::nazo::writeContentHint(stream, value);
    }
};

} // namespace vx::sys::option
