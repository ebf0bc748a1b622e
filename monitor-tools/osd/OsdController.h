#pragma once
// Turns the monitor's panel-settings reports into the on-screen display's events: keeps the
// table of brightness and contrast values and ranges, restarts the timeout on every button, and
// drives the state machine.

#include "monitor-tools/annex/AnnexApi.h"
#include "monitor-tools/osd/OsdState.h"
#include "monitor-tools/osd/PanelProperties.h"

#include <memory>

namespace vx::tk::gui {

class OsdController {
public:
    enum Event { OsdButton, UpButton, DownButton, SoftOsd, Update, Timeout, Close };

    // Becomes the timer's timeout handler and the view's close handler.
    OsdController(PanelProperties::View& view, PanelProperties::Control& control,
                  PanelProperties::Timer& timer);
    OsdController(const OsdController&) = delete;
    OsdController& operator=(const OsdController&) = delete;

    // A report of the monitor; released buttons change nothing.
    void handle(const annex::PanelSettings& settings);
    void dispatch(Event event);

    const PanelProperties::Values& values() const { return values_; }
    const OsdState& state() const { return *state_; }

private:
    void update(const annex::PanelSettings& settings);

    PanelProperties::Timer& timer_;
    PanelProperties::Values values_;
    std::unique_ptr<OsdState> state_;
};

} // namespace vx::tk::gui
