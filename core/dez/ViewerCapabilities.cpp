/*
 * Both kinds keep what their creator passes and differ in which side is derived: one computes the
 * EDID from monitor description and modes, the other reads the monitor description out of the
 * EDID.
 */
#include "core/dez/ViewerCapabilities.h"

namespace vx::dez {

ViewerCapabilities::ViewerCapabilities(const sys::DisplayMode& preferred,
                                       const sys::DisplayModes& modes,
                                       const sys::DisplayModes& extraModes,
                                       const sys::MonitorSpec& monitor, const std::string& name,
                                       const ViewerRecord& record, std::int32_t value)
    : preferred_(preferred), modes_(modes), extraModes_(extraModes), monitor_(monitor), name_(name),
      record_(record), value_(value) {}

void ViewerCapabilities::rotate(sys::geometry::Rotation rotation) {
    // Turns add up, since the members change in place: a quarter turn makes 1920x1080 into
    // 1080x1920, and a second one brings back 1920x1080. A later edid() is built from the turned
    // modes.
    sys::DisplayMode::rotate(preferred_, rotation);
    for (sys::DisplayMode& mode : modes_)
        sys::DisplayMode::rotate(mode, rotation);
}

sys::Edid ViewerCapabilities::edid() const {
    sys::Edid out;
    // The extra modes are not passed, so they have no part in the EDID.
    sys::makeEdid(out, monitor_, modes_, preferred_);
    return out;
}

EdidViewerCapabilities::EdidViewerCapabilities(const sys::Edid& edid,
                                               const sys::DisplayMode& preferred,
                                               const sys::DisplayModes& modes,
                                               const sys::DisplayModes& extraModes,
                                               const std::string& name, const ViewerRecord& record,
                                               std::int32_t value)
    : edid_(edid), preferred_(preferred), modes_(modes), extraModes_(extraModes), name_(name),
      record_(record), value_(value) {}

// The constructor's preferred mode and lists are not consulted here.
sys::MonitorSpec EdidViewerCapabilities::monitorSpec() const {
    return sys::Edid::monitorSpec(edid_.bytes());
}

} // namespace vx::dez
