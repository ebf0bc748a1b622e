/*
 * Shows the level window for one monitor and writes stepped values back to that monitor. The state
 * machine calls it as view, control and timer; window events arrive in onCommand() and onTimer(),
 * which reach the state machine through the stored handlers. show() keeps a copy of the values,
 * and change() steps from that copy. Creation can fail and a close destroys the window for good,
 * so show(), hide() and reposition() test for it first.
 */
#include "monitor-tools/osd/PanelPropertiesDialog.h"

#include "monitor-tools/annex/AnnexCalls.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/tray/settings/VxSettings.h"

#include <algorithm>
#include <cstring>

namespace vx::tk::gui {

std::uint32_t PanelProperties::fromPanelProperty(Setting setting) {
    switch (setting) {
    case Brightness:
        return annex::PP_Brightness;
    case Contrast:
        return annex::PP_Contrast;
    case Gamma:
        return annex::PP_Gamma;
    }
    return annex::PP_Brightness;
}

} // namespace vx::tk::gui

namespace vx::app::trayui {

namespace {

// Room kept below the display for the taskbar's edge.
constexpr int TaskbarMargin = 18;

PanelPropertiesDialog::PanelProperties::Value
valueOf(const PanelPropertiesDialog::PanelProperties::Values& values,
        PanelPropertiesDialog::PanelProperties::Setting setting) {
    // A missing entry becomes all zeros, which levelOf() turns into 0 and change() skips.
    const auto found = values.find(setting);
    return found == values.end() ? PanelPropertiesDialog::PanelProperties::Value{} : found->second;
}

} // namespace

PanelPropertiesDialog::PanelPropertiesDialog(IOsdDesktop& desktop, annex::NazoDisplay display,
                                             std::string settingsPath)
    : desktop_(desktop), window_(desktop.createWindow()), display_(display),
      settingsPath_(std::move(settingsPath)) {
    if (window_ == nullptr) {
        annex::diagnostics() << "The on-screen display's window could not be created" << std::endl;
        return;
    }
    window_->setEvents(this);
    window_->hide();
}

PanelPropertiesDialog::~PanelPropertiesDialog() {
    if (windowExists()) {
        window_->hide();
        closeWindow();
    }
}

bool PanelPropertiesDialog::windowExists() const {
    return window_ != nullptr && window_->exists();
}

// Needs a non-null window_. Events are cut off first so that destruction cannot call back into the
// dialog. The wrapper object is kept, because this can run inside one of its own callbacks.
void PanelPropertiesDialog::closeWindow() {
    window_->setEvents(nullptr);
    window_->destroy();
}

std::uint32_t PanelPropertiesDialog::levelOf(const PanelProperties::Value& value) {
    // A range of nothing, or a value outside its range, must not divide by zero nor run past
    // the bar's ends.
    if (value.maximum == 0 || value.maximum <= value.minimum)
        return 0;
    // The guard above also gives std::clamp the ordered bounds it requires. 64 bits keep the
    // product from overflowing; on a bar of 200, 50 in 20 to 80 gives 30 * 200 / 60 = 100.
    const std::uint64_t current = std::clamp(value.value, value.minimum, value.maximum);
    return static_cast<std::uint32_t>((current - value.minimum) * LevelRange /
                                      (value.maximum - value.minimum));
}

std::uint32_t PanelPropertiesDialog::steppedValue(const PanelProperties::Value& value,
                                                  PanelProperties::Direction direction) {
    // A step is a thirtieth of the range, at least 1. For 0 to 100 it is 3: Up takes 50 to 53 and
    // 99 to 100, Down takes 50 to 47 and 2 to 0. The 64-bit sums cannot wrap near the 32-bit
    // limit.
    const std::uint64_t range = value.maximum >= value.minimum ? value.maximum - value.minimum : 0;
    const std::uint64_t step = range <= 30 ? 1 : range / 30;
    if (direction == PanelProperties::Up)
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(value.maximum, value.value + step));
    if (value.value > std::uint64_t(value.minimum) + step)
        return static_cast<std::uint32_t>(value.value - step);
    return value.minimum;
}

bool PanelPropertiesDialog::show(PanelProperties::Setting, const PanelProperties::Values& values) {
    VX_ANNEX_CHECK(windowExists());
    if (!windowExists())
        return false;
    // Copied before the checks below, so the copy is fresh even when the display is refused.
    values_ = values;
    // While the light sensor drives the brightness the display stays hidden.
    if (monitortools::readSetting(settingsPath_, monitortools::AutoBrightnessKey) != 0)
        return false;
    window_->setLevel(levelOf(valueOf(values_, PanelProperties::Brightness)));
    if (!reposition())
        return false;
    window_->show();
    return true;
}

void PanelPropertiesDialog::hide() {
    VX_ANNEX_CHECK(windowExists());
    if (windowExists())
        window_->hide();
}

void PanelPropertiesDialog::setCloseHandler(PanelProperties::Handler handler, void* context) {
    // context_ is shared with setTimeoutHandler(), so both setters must be given the same context.
    closeHandler_ = handler;
    context_ = context;
}

void PanelPropertiesDialog::setTimeoutHandler(PanelProperties::Handler handler, void* context) {
    timeoutHandler_ = handler;
    context_ = context;
}

void PanelPropertiesDialog::restart() {
    countdown_ = CountdownTicks;
    armed_ = true;
}

bool PanelPropertiesDialog::reposition() {
    VX_ANNEX_CHECK(windowExists());
    if (!windowExists())
        return false;
    annex::DisplayMode mode;
    std::memset(&mode, 0, sizeof mode);
    mode.size = sizeof mode;
    annex::vxGetCurrentMode(display_, annex::ModeQueryFlag, &mode);
    // The query's result is not examined: a mode left zeroed has no area and hides the display.
    // The 64-bit product keeps a huge mode from wrapping to zero.
    if (std::uint64_t(mode.width) * mode.height == 0) {
        hide();
        return false;
    }
    int cornerX = 0;
    int cornerY = 0;
    annex::DisplayAdapterId adapter;
    std::memset(&adapter, 0, sizeof adapter);
    adapter.size = sizeof adapter;
    if (annex::VX_FAILED(annex::vxGetDisplayAdapterID(display_, &adapter)) ||
        !desktop_.displayOrigin(adapter.deviceIndex, cornerX, cornerY)) {
        // Reset, because one lookup may have failed after writing part of its answer.
        cornerX = 0;
        cornerY = 0;
    }
    int allowance = TaskbarMargin;
    int taskbarTop = 0;
    int taskbarHeight = 0;
    // Only a taskbar at the bottom of the screen takes room below the display.
    if (desktop_.taskbar(taskbarTop, taskbarHeight) && taskbarTop > 0)
        allowance = taskbarHeight + TaskbarMargin;
    // For a 1920 by 1080 mode at 0, 0, a 40-pixel taskbar at the bottom and a 300 by 100 window,
    // the anchor is 960, 1022 and the window goes to 810, 923, so its last row lies on 1022.
    // Signed sums keep negative corners right, as for a display left of the primary one.
    const long long anchorX = cornerX + static_cast<long long>(mode.width / 2);
    const long long anchorY = cornerY + static_cast<long long>(mode.height) - allowance;
    int width = 0;
    int height = 0;
    window_->size(width, height);
    window_->moveTo(static_cast<int>(anchorX - width / 2), static_cast<int>(anchorY - height + 1));
    return true;
}

void PanelPropertiesDialog::change(PanelProperties::Setting property,
                                   PanelProperties::Direction direction) {
    // The gamma state can be shown, but its Up and Down write nothing to the monitor.
    if (property == PanelProperties::Gamma)
        return;
    const PanelProperties::Value value = valueOf(values_, property);
    if (value.maximum == 0)
        return;
    const std::uint32_t newValue = steppedValue(value, direction);
    // The copy stays as it is: the new value returns with the monitor's next report.
    VX_ANNEX_CHECK(!annex::VX_FAILED(annex::vxSetPanelProperty(
        display_, PanelProperties::fromPanelProperty(property), newValue)));
}

void PanelPropertiesDialog::onCloseRequest() {
    closeWindow();
}

bool PanelPropertiesDialog::onCommand(std::uint32_t command) {
    // A command starts the count over but does not arm a disarmed countdown.
    countdown_ = CountdownTicks;
    switch (command) {
    case CancelCommand:
        // Hides the display through the state machine and keeps the window, unlike CloseCommand,
        // which destroys it.
        if (closeHandler_ != nullptr)
            closeHandler_(context_);
        return true;
    case CloseCommand:
        closeWindow();
        return true;
    case BrightnessDownCommand:
        change(PanelProperties::Brightness, PanelProperties::Down);
        return true;
    case BrightnessUpCommand:
        change(PanelProperties::Brightness, PanelProperties::Up);
        return true;
    default:
        return false;
    }
}

void PanelPropertiesDialog::onTimer(std::uint32_t timerId) {
    // The window's timer is independent of the countdown, so ticks are ignored until restart()
    // arms it.
    if (timerId != TimerId || !armed_)
        return;
    if (--countdown_ <= 0) {
        // Disarmed after the handler, which restarts the timer as it dispatches the timeout: the
        // display that timed out does not time out again.
        if (timeoutHandler_ != nullptr)
            timeoutHandler_(context_);
        armed_ = false;
    }
}

} // namespace vx::app::trayui
