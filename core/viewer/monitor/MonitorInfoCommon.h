#pragma once
// What both kinds of monitor information share: the EDID and the monitor spec taken from it,
// the video modes the device can show, the preferred mode, and the setting of a mode on the
// device. Three cached layers (EDID, modes, display modes) are built lazily and dropped from the
// top down. Used on the viewer-provider thread only; no lock.

#include "core/monitor/edid/Edid.h"
#include "core/monitor/timing/VideoTiming.h"
#include "core/sys/logger/Logged.h"
#include "core/viewer/monitor/IMonitorInfo.h"
#include "core/viewer/monitor/MonitorEdidSource.h"

#include <functional>
#include <vector>

namespace vx::sys::option {
class DataStore;
}

namespace vx::viewer::nazo {

class NazoControl;

using VideoModes = std::vector<sys::VideoMode>;
// May change the assembled mode list in place.
using ModeFilter = std::function<void(VideoModes&)>;

class MonitorInfoCommon : public IMonitorInfo, public virtual sys::Logger::Logged {
public:
    // The control outlives the object; the settings store holds the saved EDIDs.
    MonitorInfoCommon(NazoControl& control, sys::option::DataStore* settings, ModeFilter filter);

    sys::MonitorSpec monitorSpec() override;
    void invalidate() override { reloadNeeded_ = true; }
    void refresh() override;
    OverscanCompensation overscanCompensation() const override { return overscan_; }
    void setOverscanCompensation(const OverscanCompensation& compensation) override;
    // Drops the cached display-mode lists.
    void displayModesChanged() { displayModesValid_ = false; }

protected:
    bool reload();
    void resetSpec();
    void buildModes();
    // Builds the modes, then the display-mode lists when they were dropped: the display modes of
    // the modes (with the overscan's adjusted mode when it matches one) and the extra display
    // modes, not turned. True when it built the lists.
    bool buildDisplayModes();
    // Sets the first mode whose display mode equals the wanted one; none: nothing.
    void applyDisplayMode(const sys::DisplayMode& wanted);
    dez::ViewerRecord connectorRecord(bool kindOnly) const;

    NazoControl& control_;
    sys::MonitorSpec spec_;
    bool edidValid_ = false;
    sys::Edid edid_;
    bool reloadNeeded_ = true;
    bool modesBuilt_ = false;
    VideoModes modes_;
    bool preferredKnown_ = false;
    sys::VideoMode preferred_;
    bool setModeFlag_ = false;
    bool extraModesPresent_ = false;
    VideoModes extraModes_;
    OverscanCompensation overscan_;
    sys::MonitorSpec lastSpec_;
    bool displayModesValid_ = false;
    sys::DisplayModes displayModes_;
    sys::DisplayModes extraDisplayModes_;

private:
    void choosePreferred();
    VideoModes modesFromTimings(const sys::VideoTimings& timings);
    bool computeSetModeFlag(const sys::VideoTimings& timings, const VideoModes& modes);
    void applyMode(const sys::VideoMode& mode);

    MonitorEdidSource edidSource_;
    ModeFilter filter_;
};

// Leaves the modes in the monitor's own orientation and hands the monitor's EDID to the desktop.
std::shared_ptr<IMonitorInfo> createEdidExposingMonitorInfo(NazoControl& control,
                                                            sys::option::DataStore* settings,
                                                            ModeFilter filter);
// Presents the modes turned by the viewer's rotation and never hands out the EDID.
std::shared_ptr<IMonitorInfo> createRotatingMonitorInfo(NazoControl& control,
                                                        sys::option::DataStore* settings,
                                                        ModeFilter filter);

} // namespace vx::viewer::nazo
