#pragma once
// The state that stands in for the interactive desktop: the user's interface language, the
// addresses opened.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vx::os::linux_backend {

struct DesktopModel {
    std::mutex lock;
    std::uint16_t language = 0x0409;
    std::vector<std::wstring> urls;
};

DesktopModel& desktopModel();

} // namespace vx::os::linux_backend
