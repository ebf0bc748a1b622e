/*
 * Sets the language, reads back the recorded addresses and restores the starting state, under the
 * same lock as the desktop calls.
 */
#include "os/Testing.h"

#include "os/linux/DesktopModel.h"

namespace vx::os {

using linux_backend::DesktopModel;
using linux_backend::desktopModel;

namespace testing {

bool setUserUiLanguage(std::uint16_t language) {
    DesktopModel& model = desktopModel();
    std::lock_guard guard(model.lock);
    model.language = language;
    return true;
}

std::vector<std::wstring> openedUrls() {
    DesktopModel& model = desktopModel();
    std::lock_guard guard(model.lock);
    return model.urls;
}

void resetDesktop() {
    DesktopModel& model = desktopModel();
    std::lock_guard guard(model.lock);
    // Must stay equal to the member's initializer in DesktopModel, or a reset would differ from a
    // fresh start.
    model.language = 0x0409;
    model.urls.clear();
}

} // namespace testing

} // namespace vx::os
