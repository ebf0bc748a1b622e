/*
 * Implements the on-screen display's state machine. With nothing shown, Up or Down opens
 * brightness; the OSD button then moves on to contrast, to gamma and back to nothing, while Up and
 * Down ask the control for a step. A transition returns a new state with the same view, control
 * and value table, and null keeps the current one. Timeout and close are handled in the base class
 * for all states.
 */
#include "monitor-tools/osd/OsdState.h"

namespace vx::tk::gui {

OsdState::OsdState(PanelProperties::View& view, PanelProperties::Control& control,
                   const PanelProperties::Values& values, bool sticky)
    : view_(view), control_(control), values_(values), sticky_(sticky) {}

// Drops the sticky flag, since StateViewNone starts with false; the three states below inherit the
// current flag.
std::unique_ptr<OsdState> OsdState::none() {
    return std::make_unique<StateViewNone>(view_, control_, values_);
}
std::unique_ptr<OsdState> OsdState::brightness() {
    return std::make_unique<StateViewBrightness>(view_, control_, values_, sticky_);
}
std::unique_ptr<OsdState> OsdState::contrast() {
    return std::make_unique<StateViewContrast>(view_, control_, values_, sticky_);
}
std::unique_ptr<OsdState> OsdState::gamma() {
    return std::make_unique<StateViewGamma>(view_, control_, values_, sticky_);
}

// The view is asked first, so a property's state is entered only after the view agreed to show it.
std::unique_ptr<OsdState> OsdState::showOrNone(PanelProperties::Setting property) {
    if (!view_.show(property, values_))
        return none();
    switch (property) {
    case PanelProperties::Brightness:
        return brightness();
    case PanelProperties::Contrast:
        return contrast();
    case PanelProperties::Gamma:
        return gamma();
    }
    return none();
}

// Calling show() again also hands the view the latest values, which is how an update reaches the
// window.
std::unique_ptr<OsdState> OsdState::stayShown(PanelProperties::Setting property) {
    if (view_.show(property, values_))
        return nullptr;
    return none();
}

std::unique_ptr<OsdState> OsdState::step(PanelProperties::Setting property,
                                         PanelProperties::Direction direction) {
    // Nothing is redrawn here; the display follows when the monitor reports the new value.
    control_.change(property, direction);
    return nullptr;
}

std::unique_ptr<OsdState> OsdState::onSoftOsd() {
    // Set before the button is handled, because the next state copies the flag.
    sticky_ = true;
    return onOsdButton();
}

std::unique_ptr<OsdState> OsdState::onTimeout() {
    // A sticky display ignores the timeout, but onClose() still hides it.
    if (sticky_)
        return nullptr;
    view_.hide();
    return none();
}

std::unique_ptr<OsdState> OsdState::onClose() {
    view_.hide();
    return none();
}

StateViewNone::StateViewNone(PanelProperties::View& view, PanelProperties::Control& control,
                             const PanelProperties::Values& values)
    : OsdState(view, control, values, false) {}

std::unique_ptr<OsdState> StateViewNone::onOsdButton() {
    return nullptr;
}
// The first press while nothing is shown opens the display without changing anything.
std::unique_ptr<OsdState> StateViewNone::onUpButton() {
    if (view_.show(PanelProperties::Brightness, values_))
        return brightness();
    return nullptr;
}
std::unique_ptr<OsdState> StateViewNone::onDownButton() {
    return onUpButton();
}
// Reports update the table without opening the display.
std::unique_ptr<OsdState> StateViewNone::onUpdate() {
    return nullptr;
}

std::unique_ptr<OsdState> StateViewBrightness::onOsdButton() {
    return showOrNone(PanelProperties::Contrast);
}
std::unique_ptr<OsdState> StateViewBrightness::onUpButton() {
    return step(PanelProperties::Brightness, PanelProperties::Up);
}
std::unique_ptr<OsdState> StateViewBrightness::onDownButton() {
    return step(PanelProperties::Brightness, PanelProperties::Down);
}
std::unique_ptr<OsdState> StateViewBrightness::onUpdate() {
    return stayShown(PanelProperties::Brightness);
}

std::unique_ptr<OsdState> StateViewContrast::onOsdButton() {
    return showOrNone(PanelProperties::Gamma);
}
std::unique_ptr<OsdState> StateViewContrast::onUpButton() {
    return step(PanelProperties::Contrast, PanelProperties::Up);
}
std::unique_ptr<OsdState> StateViewContrast::onDownButton() {
    return step(PanelProperties::Contrast, PanelProperties::Down);
}
std::unique_ptr<OsdState> StateViewContrast::onUpdate() {
    return stayShown(PanelProperties::Contrast);
}

// Last in the cycle, so the button hides the display, and a sticky flag ends with this state.
std::unique_ptr<OsdState> StateViewGamma::onOsdButton() {
    view_.hide();
    return none();
}
std::unique_ptr<OsdState> StateViewGamma::onUpButton() {
    return step(PanelProperties::Gamma, PanelProperties::Up);
}
std::unique_ptr<OsdState> StateViewGamma::onDownButton() {
    return step(PanelProperties::Gamma, PanelProperties::Down);
}
std::unique_ptr<OsdState> StateViewGamma::onUpdate() {
    return stayShown(PanelProperties::Gamma);
}

} // namespace vx::tk::gui
