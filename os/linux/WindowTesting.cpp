/*
 * Answers test hooks from the window model; a class that is not registered counts as having no
 * icons.
 */
#include "os/Testing.h"

#include "os/linux/WindowModel.h"

namespace vx::os::testing {

std::string acceleratorAltFromKeyboardReason() {
    return {};
}

bool windowClassHasIcons(const std::u16string& className, bool& hasIcons) {
    hasIcons = linux_backend::windowClassHasIcons(className);
    return true;
}

} // namespace vx::os::testing
