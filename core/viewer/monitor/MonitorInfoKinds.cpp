/*
 * Implements two ways of publishing a monitor's modes under a rotation, both on top of
 * MonitorInfoCommon's cached lists. One leaves the lists alone and turns each requested mode; the
 * other turns the lists themselves and turns a chosen mode back. In both, capabilities and setMode
 * build the lists first, since that step may reload the EDID and replace the data they go on to
 * read. Either way applyDisplayMode receives a mode in the monitor's orientation.
 */
#include "core/monitor/modes/DisplayModeSelection.h"
#include "core/sys/assert/Assert.h"
#include "core/viewer/blanker/RotationAlgebra.h"
#include "core/viewer/device/NazoControl.h"
#include "core/viewer/monitor/MonitorInfoCommon.h"
#include "core/viewer/monitor/MonitorSpecs.h"

namespace vx::viewer::nazo {

namespace {

// The modes stay in the monitor's orientation; the desktop gets the monitor's EDID.
class EdidExposingMonitorInfo : public MonitorInfoCommon {
public:
    // Identity and Logged are virtual bases, so this most derived class must initialise them; an
    // initialiser in MonitorInfoCommon would be ignored.
    EdidExposingMonitorInfo(NazoControl& control, sys::option::DataStore* settings,
                            ModeFilter filter)
        : sys::Identity("EdidExposingMonitorInfo", nullptr), sys::Logger::Logged(
                                                                 "EdidExposingMonitorInfo"),
          MonitorInfoCommon(control, settings, std::move(filter)) {}

    // No list is dropped, because the lists here do not depend on the rotation; only setMode uses
    // it.
    void rotate(sys::geometry::Rotation rotation) override { rotation_ = rotation; }

    std::shared_ptr<dez::IViewerCapabilities> capabilities() override {
        buildDisplayModes();
        const sys::DisplayModes modes = displayModes_;
        const sys::DisplayMode preferred = preferredDisplayMode();
        const std::string name = control_.getName();
        const std::int32_t flag = control_.supportsFeature() ? 1 : 0;
        if (edidValid_)
            return std::make_shared<dez::EdidViewerCapabilities>(
                edid_, preferred, modes, extraDisplayModes_, name, connectorRecord(false), flag);
        return std::make_shared<dez::ViewerCapabilities>(preferred, modes, sys::DisplayModes{},
                                                         noMonitorSpec(name), name,
                                                         connectorRecord(false), flag);
    }

    void setMode(const sys::DisplayMode& wanted) override {
        buildDisplayModes();
        if (displayModes_.empty()) {
            VX_LOG(sys::Logger::Error) << "No display modes: " << wanted << " not set";
            return;
        }
        // The request comes in the desktop's orientation: under a quarter turn 1080x1920 becomes
        // 1920x1080 before the overscan is applied. The selection comes last because
        // applyDisplayMode needs an exact match.
        sys::DisplayMode turned = wanted;
        sys::DisplayMode::rotate(turned, rotation_);
        const sys::DisplayMode adjusted = overscan_.adjustMode(turned);
        applyDisplayMode(sys::selectDisplayMode(displayModes_, adjusted, 0, {}));
    }

private:
    sys::DisplayMode preferredDisplayMode() const {
        if (displayModes_.empty())
            return {};
        if (preferredKnown_)
            return sys::selectDisplayMode(displayModes_,
                                          preferred_.toDisplayMode(preferred_.bitsPerPixel), 0, {});
        // Sorts a copy, so displayModes_ keeps the order in which it was built.
        sys::DisplayModes sorted = displayModes_;
        sys::DisplayModeList::sortUnique(sorted);
        return sorted.back();
    }

    sys::geometry::Rotation rotation_ = sys::geometry::Rotation::Rotate0;
};

// Presents every mode turned by the rotation.
class RotatingMonitorInfo : public MonitorInfoCommon {
public:
    RotatingMonitorInfo(NazoControl& control, sys::option::DataStore* settings, ModeFilter filter)
        : sys::Identity("MonitorInfo", nullptr), sys::Logger::Logged("MonitorInfo",
                                                                     control.getName()),
          MonitorInfoCommon(control, settings, std::move(filter)) {}

    void rotate(sys::geometry::Rotation rotation) override {
        // Only a change between upright and sideways alters the lists: from 0 to 180 degrees they
        // stay, from 0 to 90 they are dropped and later built anew from the unturned modes. The
        // comparison needs the old rotation, so that is overwritten afterwards.
        if (swapsWidthAndHeight(rotation_) != swapsWidthAndHeight(rotation))
            displayModesValid_ = false;
        rotation_ = rotation;
    }

    std::shared_ptr<dez::IViewerCapabilities> capabilities() override {
        buildTurnedDisplayModes();
        sys::DisplayMode preferred = preferredDisplayMode();
        const std::string name = control_.getName();
        const std::int32_t flag = control_.supportsFeature() ? 1 : 0;
        sys::DisplayModes modes = displayModes_;
        sys::DisplayModeList::sortUnique(modes);
        // Covers the default mode that preferredDisplayMode returns when no preference is known;
        // the last mode in sorted order replaces it. With no modes at all the default is
        // published.
        if (!modes.empty() && !sys::DisplayMode::isIn(preferred, modes))
            preferred = modes.back();
        return std::make_shared<dez::ViewerCapabilities>(
            preferred, modes, extraDisplayModes_, monitorSpec(), name, connectorRecord(true), flag);
    }

    void setMode(const sys::DisplayMode& wanted) override {
        buildTurnedDisplayModes();
        if (displayModes_.empty()) {
            VX_LOG(sys::Logger::Error) << "No display modes: " << wanted << " not set";
            return;
        }
        // Selection comes first here, because this list is already turned. On a 1920x1080 monitor
        // under a quarter turn the request 1080x1920 picks the turned entry, which is turned back
        // to 1920x1080 and then taken through the overscan.
        sys::DisplayMode chosen = sys::selectDisplayMode(displayModes_, wanted, 0, {});
        sys::DisplayMode::rotate(chosen, rotation_);
        applyDisplayMode(overscan_.adjustMode(chosen));
    }

private:
    // The display-mode lists, turned by the rotation when they are built.
    void buildTurnedDisplayModes() {
        // False means the lists were kept and are turned already; a second quarter turn would swap
        // width and height back.
        if (!buildDisplayModes())
            return;
        for (sys::DisplayMode& mode : displayModes_)
            sys::DisplayMode::rotate(mode, rotation_);
        for (sys::DisplayMode& mode : extraDisplayModes_)
            sys::DisplayMode::rotate(mode, rotation_);
    }

    sys::DisplayMode preferredDisplayMode() const {
        if (!preferredKnown_ || displayModes_.empty())
            return {};
        sys::DisplayMode preferred = preferred_.toDisplayMode(preferred_.bitsPerPixel);
        // The preferred mode is kept in the monitor's orientation and must be turned like the list
        // it is selected from.
        sys::DisplayMode::rotate(preferred, rotation_);
        return sys::selectDisplayMode(displayModes_, preferred, 0, {});
    }

    sys::geometry::Rotation rotation_ = sys::geometry::Rotation::Rotate0;
};

} // namespace

// The class has no name outside this file, so callers work through IMonitorInfo; its rotation is
// Rotate0 until rotate is called.
std::shared_ptr<IMonitorInfo> createEdidExposingMonitorInfo(NazoControl& control,
                                                            sys::option::DataStore* settings,
                                                            ModeFilter filter) {
    return std::make_shared<EdidExposingMonitorInfo>(control, settings, std::move(filter));
}

std::shared_ptr<IMonitorInfo> createRotatingMonitorInfo(NazoControl& control,
                                                        sys::option::DataStore* settings,
                                                        ModeFilter filter) {
    return std::make_shared<RotatingMonitorInfo>(control, settings, std::move(filter));
}

} // namespace vx::viewer::nazo
