/*
 * Feeds monitor reports, the timeout and the close request into one state machine. A report first
 * updates the value table and then becomes an event, which dispatch() hands to the current state;
 * that state may return its successor. The states read the table by reference, so they see new
 * values without being told. The view, control and timer must outlive the controller.
 */
#include "monitor-tools/osd/OsdController.h"

#include "monitor-tools/annex/AnnexText.h"

namespace vx::tk::gui {

// The states refer to values_, which is declared before state_ and so outlives it. Both handlers
// carry this object's address, so it must not be copied or moved.
OsdController::OsdController(PanelProperties::View& view, PanelProperties::Control& control,
                             PanelProperties::Timer& timer)
    : timer_(timer), state_(std::make_unique<StateViewNone>(view, control, values_)) {
    timer.setTimeoutHandler(
        [](void* context) { static_cast<OsdController*>(context)->dispatch(Timeout); }, this);
    view.setCloseHandler(
        [](void* context) { static_cast<OsdController*>(context)->dispatch(Close); }, this);
}

void OsdController::handle(const annex::PanelSettings& settings) {
    if (settings.eventState == annex::PEST_Released &&
        settings.eventSource != annex::PES_UpdateRequest)
        return;
    // Comes before the dispatch, because a state shows the table as it stands when the event
    // arrives.
    update(settings);
    switch (settings.eventSource) {
    case annex::PES_OsdButton:
        dispatch(OsdButton);
        break;
    case annex::PES_UpButton:
        dispatch(UpButton);
        break;
    case annex::PES_DownButton:
        dispatch(DownButton);
        break;
    case annex::PES_SoftOsd:
        dispatch(SoftOsd);
        break;
    default:
        dispatch(Update);
        break;
    }
}

void OsdController::update(const annex::PanelSettings& settings) {
    // Properties missing from a report keep their earlier values.
    for (const annex::PanelSetting& entry : annex::panelEntries(settings)) {
        switch (entry.property) {
        case annex::PP_Brightness:
            values_[PanelProperties::Brightness].value = entry.value;
            break;
        // Steps are counted from 0, so 101 steps give a maximum of 100.
        case annex::PP_BrightnessSteps:
            // No steps at all is an empty range, not a maximum of 0xFFFFFFFF.
            values_[PanelProperties::Brightness].maximum = entry.value > 0 ? entry.value - 1 : 0;
            break;
        case annex::PP_Contrast:
            values_[PanelProperties::Contrast].value = entry.value;
            break;
        case annex::PP_ContrastSteps:
            // The lowest and highest fifths are left out: 100 steps give 20 to 80.
            values_[PanelProperties::Contrast].minimum = entry.value / 5;
            values_[PanelProperties::Contrast].maximum = entry.value - entry.value / 5;
            break;
        default:
            break;
        }
    }
}

void OsdController::dispatch(Event event) {
    // Every button restarts the countdown, so the display hides about five seconds after the
    // last one.
    if (event != Update)
        timer_.restart();
    std::unique_ptr<OsdState> next;
    switch (event) {
    case OsdButton:
        next = state_->onOsdButton();
        break;
    case UpButton:
        next = state_->onUpButton();
        break;
    case DownButton:
        next = state_->onDownButton();
        break;
    case Update:
        next = state_->onUpdate();
        break;
    case SoftOsd:
        next = state_->onSoftOsd();
        break;
    case Timeout:
        next = state_->onTimeout();
        break;
    case Close:
        next = state_->onClose();
        break;
    }
    // Null means stay. The old state is destroyed here, after its own method has returned.
    if (next != nullptr)
        state_ = std::move(next);
}

} // namespace vx::tk::gui
