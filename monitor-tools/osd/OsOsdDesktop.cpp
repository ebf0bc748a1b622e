/*
 * Connects the on-screen display to the platform's windows. OsOsdDesktop answers position queries
 * and creates the level window, handing it out in an OsOsdWindow that owns the handle. Calls go
 * down through that wrapper to the platform, while close, command and timer events come back up
 * through it to the registered receiver. Once the window is destroyed the handle is null, and
 * calls to show, move or fill it do nothing.
 */
#include "monitor-tools/osd/OsOsdDesktop.h"

#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/osd/PanelPropertiesDialog.h"
#include "os/Error.h"
#include "os/LevelWindow.h"
#include "os/TrayIcon.h"

#include <utility>

namespace vx::app::trayui {

namespace {

// Passes the level window's events on to the display's events.
class OsOsdWindow final : public IOsdWindow, private os::levelwindow::LevelWindowEvents {
public:
    // Registers this object's address with the platform, so the wrapper must stay where it was
    // built while the window lives.
    explicit OsOsdWindow(os::levelwindow::LevelWindow window) : window_(window) {
        os::levelwindow::setEvents(window_, this);
    }
    ~OsOsdWindow() override { destroy(); }

    void setEvents(IOsdWindowEvents* events) override { events_ = events; }
    bool exists() const override { return window_ != nullptr; }
    void setLevel(std::uint32_t position) override {
        if (window_ != nullptr)
            os::levelwindow::setLevel(window_, position);
    }
    void show() override {
        if (window_ != nullptr)
            os::levelwindow::showLevelWindow(window_, true);
    }
    void hide() override {
        if (window_ != nullptr)
            os::levelwindow::showLevelWindow(window_, false);
    }
    void size(int& width, int& height) const override {
        // Zeroed first, so a caller gets 0 by 0 once the window is gone.
        width = 0;
        height = 0;
        if (window_ != nullptr)
            os::levelwindow::levelWindowSize(window_, width, height);
    }
    void moveTo(int left, int top) override {
        if (window_ != nullptr)
            os::levelwindow::moveLevelWindow(window_, left, top);
    }
    void destroy() override {
        // The handle is cleared before the platform call runs, so an event raised during
        // destruction already finds exists() false, and the destructor does nothing after an
        // explicit destroy().
        if (window_ != nullptr)
            os::levelwindow::destroyLevelWindow(std::exchange(window_, nullptr));
    }

private:
    void onCloseRequest() override {
        if (events_ != nullptr)
            events_->onCloseRequest();
    }
    bool onCommand(std::uint32_t command) override {
        return events_ != nullptr && events_->onCommand(command);
    }
    void onTimer(std::uint32_t timerId) override {
        if (events_ != nullptr)
            events_->onTimer(timerId);
    }

    os::levelwindow::LevelWindow window_;
    IOsdWindowEvents* events_ = nullptr;
};

} // namespace

os::levelwindow::LevelWindowStyle osdWindowStyle() {
    os::levelwindow::LevelWindowStyle style;
    style.dialogTemplate = PanelPropertiesDialog::DialogTemplate;
    style.barItem = PanelPropertiesDialog::LevelBarItem;
    style.alpha = 229;
    style.cornerEllipse = 10;
    style.red = 14;
    style.green = 41;
    style.blue = 50;
    // The range levelOf() scales to; bar and calculation must agree.
    style.levelRange = PanelPropertiesDialog::LevelRange;
    style.timerId = PanelPropertiesDialog::TimerId;
    // The dialog's countdown is counted in these ticks, so a change here changes how long the
    // display stays.
    style.timerMs = 1000;
    return style;
}

bool OsOsdDesktop::displayOrigin(std::uint32_t deviceIndex, int& x, int& y) const {
    return os::levelwindow::displayDeviceOrigin(deviceIndex, x, y);
}

bool OsOsdDesktop::taskbar(int& top, int& height) const {
    return os::tray::taskbarPosition(top, height);
}

std::unique_ptr<IOsdWindow> OsOsdDesktop::createWindow() {
    const os::levelwindow::LevelWindow window =
        os::levelwindow::createLevelWindow(osdWindowStyle(), nullptr);
    // Null tells the dialog that it has no window; it then lives on and refuses to show.
    if (window == nullptr) {
        annex::diagnostics() << "The level window could not be created (error " << os::lastError()
                             << ")" << std::endl;
        return nullptr;
    }
    return std::make_unique<OsOsdWindow>(window);
}

} // namespace vx::app::trayui
