#pragma once
// What a viewer can show: its preferred mode, its mode lists, its name, its monitor description
// and its EDID. ViewerCapabilities is built from lists and synthesises an EDID when asked;
// EdidViewerCapabilities stands on the EDID the monitor reported. Immutable after construction,
// except that ViewerCapabilities::rotate turns it in place (on its owner's thread).

#include "core/monitor/edid/Edid.h"
#include "core/monitor/modes/DisplayMode.h"
#include "core/monitor/timing/MonitorSpec.h"
#include "core/pixel/geometry/Rotation.h"

#include <array>
#include <cstdint>
#include <string>

namespace vx::dez {

// Handed through from the creator unchanged; its meaning is the creator's.
using ViewerRecord = std::array<std::uint8_t, 16>;

class IViewerCapabilities {
public:
    virtual ~IViewerCapabilities() = default;
    virtual sys::DisplayMode preferredMode() const = 0;
    virtual sys::DisplayModes modes() const = 0;
    virtual sys::DisplayModes extraModes() const = 0;
    virtual std::string name() const = 0;
    virtual sys::MonitorSpec monitorSpec() const = 0;
    virtual void rotate(sys::geometry::Rotation rotation) = 0;
    virtual sys::Edid edid() const = 0;
    virtual ViewerRecord extraRecord() const = 0;
    virtual std::int32_t extraValue() const = 0;
};

class ViewerCapabilities : public IViewerCapabilities {
public:
    ViewerCapabilities(const sys::DisplayMode& preferred, const sys::DisplayModes& modes,
                       const sys::DisplayModes& extraModes, const sys::MonitorSpec& monitor,
                       const std::string& name, const ViewerRecord& record, std::int32_t value);

    sys::DisplayMode preferredMode() const override { return preferred_; }
    sys::DisplayModes modes() const override { return modes_; }
    sys::DisplayModes extraModes() const override { return extraModes_; }
    std::string name() const override { return name_; }
    sys::MonitorSpec monitorSpec() const override { return monitor_; }
    // Turns the preferred mode and the modes list (width and height swap for the quarter turns
    // and the diagonal flips); the extra modes stay.
    void rotate(sys::geometry::Rotation rotation) override;
    // Synthesised at each call from the monitor description, the modes and the preferred mode.
    sys::Edid edid() const override;
    ViewerRecord extraRecord() const override { return record_; }
    std::int32_t extraValue() const override { return value_; }

private:
    sys::DisplayMode preferred_;
    sys::DisplayModes modes_;
    sys::DisplayModes extraModes_;
    sys::MonitorSpec monitor_;
    std::string name_;
    ViewerRecord record_;
    std::int32_t value_;
};

class EdidViewerCapabilities : public IViewerCapabilities {
public:
    EdidViewerCapabilities(const sys::Edid& edid, const sys::DisplayMode& preferred,
                           const sys::DisplayModes& modes, const sys::DisplayModes& extraModes,
                           const std::string& name, const ViewerRecord& record, std::int32_t value);

    sys::DisplayMode preferredMode() const override { return preferred_; }
    sys::DisplayModes modes() const override { return modes_; }
    sys::DisplayModes extraModes() const override { return extraModes_; }
    std::string name() const override { return name_; }
    // Read from the stored EDID at each call.
    sys::MonitorSpec monitorSpec() const override;
    // The monitor's own EDID describes it as it stands: nothing turns.
    void rotate(sys::geometry::Rotation) override {}
    sys::Edid edid() const override { return edid_; }
    ViewerRecord extraRecord() const override { return record_; }
    std::int32_t extraValue() const override { return value_; }

private:
    sys::Edid edid_;
    sys::DisplayMode preferred_;
    sys::DisplayModes modes_;
    sys::DisplayModes extraModes_;
    std::string name_;
    ViewerRecord record_;
    std::int32_t value_;
};

} // namespace vx::dez
