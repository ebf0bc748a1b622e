/*
 * Implements both kinds of mode setter on a common base that holds the mode, the applied rotation
 * and references to the viewer's callback and the monitor information. With a rotating desktop, a
 * configured rotation goes out as a callback and takes effect only when setRotation brings the
 * source's report. Without one, requestRotation applies the rotation at once and source reports
 * are ignored. Either way, setMode stores the mode and hands it to the monitor information.
 */
#include "core/monitor/modes/DisplayMode.h"
#include "core/viewer/blanker/ModeSetter.h"
#include "core/viewer/blanker/RotationAlgebra.h"
#include "core/viewer/monitor/IMonitorInfo.h"

namespace vx::viewer::nazo {

namespace {

using sys::geometry::Rotation;

sys::DisplayMode displayModeOf(const SourceMode& mode) {
    return {mode[0], mode[1], mode[2], mode[3]};
}

class ModeSetterCommon : public ModeSetter {
public:
    ModeSetterCommon(Callback& callback, IMonitorInfo& monitorInfo)
        : callback_(callback), monitorInfo_(monitorInfo) {}
    Rotation getRotation() const override { return rotation_; }
    SourceMode getMode() const override { return mode_; }

protected:
    // Applies a new rotation the viewer turns to itself.
    void applyRotation(Rotation r) {
        // The monitor information turns first and rotation_ changes last: changeSwaps needs the
        // old value, and a callback that calls getRotation still gets the old rotation.
        monitorInfo_.rotate(r);
        callback_.capabilitiesChanged();
        callback_.rotationChanged(changeSwaps(rotation_, r));
        rotation_ = r;
    }

    Callback& callback_;
    IMonitorInfo& monitorInfo_;
    SourceMode mode_{};
    Rotation rotation_ = Rotation::Rotate0;
};

class OsSupportsRotatedResolutions : public ModeSetterCommon {
public:
    using ModeSetterCommon::ModeSetterCommon;

    Rotation getRequestedRotation() const override { return requested_; }

    void requestRotation(Rotation r) override {
        // requested_ is not updated here, so the same request goes out again until the source has
        // reported that rotation.
        if (r != requested_)
            callback_.rotationRequested(r);
    }

    void setRotation(Rotation r, bool fromDesktop) override {
        if (fromDesktop) {
            if (r == requested_)
                return;
            // A desktop rotation leaves rotation_ alone, so setMode does not swap for it, and the
            // viewer is told that width and height are not exchanged.
            monitorInfo_.rotate(r);
            callback_.rotationChanged(false);
            requested_ = r;
            return;
        }
        if (r == rotation_)
            return;
        applyRotation(r);
        requested_ = r;
    }

    // The desktop's mode is in the rotated orientation; the monitor gets the unrotated one.
    void setMode(const SourceMode& mode) override {
        mode_ = mode;
        // With Rotate90 applied, a 1080 by 1920 mode is kept and passed on as 1920 by 1080. A
        // later rotation does not revisit mode_.
        if (swapsWidthAndHeight(rotation_))
            std::swap(mode_[0], mode_[1]);
        monitorInfo_.setMode(displayModeOf(mode_));
    }

private:
    Rotation requested_ = Rotation::Rotate0;
};

class OsDoesNotSupportRotatedResolutions : public ModeSetterCommon {
public:
    using ModeSetterCommon::ModeSetterCommon;

    Rotation getRequestedRotation() const override { return rotation_; }

    void requestRotation(Rotation r) override {
        if (r != rotation_)
            applyRotation(r);
    }

    void setRotation(Rotation, bool) override {}

    void setMode(const SourceMode& mode) override {
        mode_ = mode;
        monitorInfo_.setMode(displayModeOf(mode_));
    }
};

} // namespace

std::shared_ptr<ModeSetter> makeOsSupportsRotatedResolutions(ModeSetter::Callback& callback,
                                                             IMonitorInfo& monitorInfo) {
    return std::make_shared<OsSupportsRotatedResolutions>(callback, monitorInfo);
}

std::shared_ptr<ModeSetter> makeOsDoesNotSupportRotatedResolutions(ModeSetter::Callback& callback,
                                                                   IMonitorInfo& monitorInfo) {
    return std::make_shared<OsDoesNotSupportRotatedResolutions>(callback, monitorInfo);
}

} // namespace vx::viewer::nazo
