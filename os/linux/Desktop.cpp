/*
 * Answers the interface-language query and records opened addresses in one process-wide model,
 * with each access made under that model's own lock.
 */
#include "os/Desktop.h"

#include "os/linux/DesktopModel.h"

#include <mutex>
#include <vector>

namespace vx::os {

namespace linux_backend {

DesktopModel& desktopModel() {
    // Constructed on first use, which the language makes thread-safe; the testing functions reach
    // the same object.
    static DesktopModel instance;
    return instance;
}

} // namespace linux_backend

using linux_backend::DesktopModel;
using linux_backend::desktopModel;

namespace desktop {

std::uint16_t userDefaultUiLanguage() {
    DesktopModel& model = desktopModel();
    std::lock_guard guard(model.lock);
    return model.language;
}

std::intptr_t openUrl(const std::wstring& url) {
    DesktopModel& model = desktopModel();
    std::lock_guard guard(model.lock);
    model.urls.push_back(url);
    return 42;
}

} // namespace desktop

} // namespace vx::os
