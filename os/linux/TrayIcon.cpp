// A model of the notification area: the icons that are there and the menus that were shown.

#include "os/TrayIcon.h"

#include "os/Error.h"
#include "os/linux/TrayModel.h"

#include <map>
#include <mutex>
#include <utility>

namespace vx::os::tray {

namespace {

// Keeps the tray icons in one process-wide map, keyed by window handle and icon id, and appends
// the items of each shown menu to a list. The functions that use either take the world's single
// mutex for the whole call. Adding a key that is there, or removing one that is not, returns false
// with the last error set. The tips are copied out in key order, not in the order of adding.
struct TrayWorld {
    std::mutex lock;
    std::map<std::pair<window::WindowHandle, std::uint32_t>, std::string> icons;
    std::vector<std::vector<MenuItem>> menus;
};

TrayWorld& trayWorld() {
    static TrayWorld instance;
    return instance;
}

} // namespace

std::vector<std::string> iconTips() {
    std::lock_guard guard(trayWorld().lock);
    std::vector<std::string> tips;
    for (const auto& [place, tip] : trayWorld().icons)
        tips.push_back(tip);
    return tips;
}

bool taskbarExists() {
    return true;
}

bool taskbarPosition(int&, int&) {
    return false;
}

bool addIcon(window::WindowHandle window, std::uint32_t iconId, std::uint32_t, const std::string&,
             const std::string& tip) {
    std::lock_guard guard(trayWorld().lock);
    // emplace leaves an existing entry alone, so a second add with the same window and id fails
    // and the first tip stays. A 200-byte tip is stored as its first 127 bytes.
    if (!trayWorld().icons.emplace(std::make_pair(window, iconId), tip.substr(0, 127)).second) {
        setLastError(ErrorGenFailure);
        return false;
    }
    return true;
}

bool removeIcon(window::WindowHandle window, std::uint32_t iconId) {
    std::lock_guard guard(trayWorld().lock);
    if (trayWorld().icons.erase(std::make_pair(window, iconId)) == 0) {
        setLastError(ErrorGenFailure);
        return false;
    }
    return true;
}

bool showPopupMenu(window::WindowHandle, const std::vector<MenuItem>& items) {
    std::lock_guard guard(trayWorld().lock);
    trayWorld().menus.push_back(items);
    return true;
}

} // namespace vx::os::tray
