/*
 * Turns a set of conditions into one blanking mode for the device. Each setter stores its
 * condition and calls evaluate, which runs the blank or show action where one applies, picks a
 * target mode and sends it if it differs from appliedMode_. Construction sends nothing, and
 * evaluate decides nothing until the source state is known or the mode is valid. The destructor
 * sends its final mode without this comparison.
 */
#include "core/viewer/blanker/ScreenBlanker.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::viewer::nazo {

namespace BlankingMode = nazotypes::BlankingMode;

namespace {
const char* sourceOnText(const std::optional<bool>& on) {
    if (!on)
        return "unknown";
    return *on ? "on" : "off";
}
} // namespace

ScreenBlanker::ScreenBlanker(std::shared_ptr<NazoControl> control, bool monitorPower,
                             std::function<void()> blankAction, std::function<void()> showAction)
    : sys::Logger::Logged("ScreenBlanker"), control_(std::move(control)),
      monitorPower_(monitorPower), blankAction_(std::move(blankAction)),
      showAction_(std::move(showAction)) {
    if (!control_)
        VX_ASSERT_FAILED("control != nullptr");
}

ScreenBlanker::~ScreenBlanker() {
    if (!control_)
        return;
    // An exception leaving a destructor would end the program, so a failed send is only logged.
    try {
        control_->setBlankingMode(BlankingMode::PowerOff);
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << "Final blanking not sent: " << sys::describeCurrentException();
    }
}

void ScreenBlanker::setSourceOn(bool on) {
    sourceOn_ = on;
    evaluate();
}

void ScreenBlanker::setSuspended(bool suspended) {
    suspended_ = suspended;
    // Clearing this keeps the output at Black after resuming, until setFrameShown reports a frame
    // again.
    if (suspended)
        frameShown_ = false;
    evaluate();
}

void ScreenBlanker::setMonitorPower(bool powered) {
    monitorPower_ = powered;
    evaluate();
}

void ScreenBlanker::setCanvasAttached(bool attached) {
    canvasAttached_ = attached;
    evaluate();
}

void ScreenBlanker::setModeValid(bool valid) {
    modeValid_ = valid;
    if (!valid)
        frameShown_ = false;
    evaluate();
}

void ScreenBlanker::setFrameShown(bool shown) {
    frameShown_ = shown;
    evaluate();
}

void ScreenBlanker::toggleStandby() {
    standby_ = !standby_;
    evaluate();
}

void ScreenBlanker::refresh() {
    // NotSet is never a target, so the comparison in evaluate cannot match it. While the desktop
    // is showing, this sends Black and then None.
    appliedMode_ = BlankingMode::NotSet;
    evaluate();
}

void ScreenBlanker::evaluate() {
    VX_LOG(sys::Logger::Debug) << "source " << sourceOnText(sourceOn_) << ", suspended "
                               << suspended_ << ", monitor power " << monitorPower_ << ", canvas "
                               << canvasAttached_ << ", mode valid " << modeValid_
                               << ", frame shown " << frameShown_.load() << ", standby " << standby_
                               << ", applied " << BlankingMode::name(appliedMode_);
    if (!sourceOn_ && !modeValid_) {
        VX_LOG(sys::Logger::Debug) << "Neither source state nor mode known yet: nothing to decide";
        return;
    }
    const bool sourceOff = sourceOn_ && !*sourceOn_;
    const bool shouldBlank = standby_ || suspended_ || !monitorPower_ || sourceOff;
    BlankingMode::Enum target;
    if (shouldBlank || !canvasAttached_ || !modeValid_) {
        // Runs on every evaluation that gets here, even if the mode then stays the same, so the
        // action must tolerate repeated calls. The same holds for showAction_ below.
        if (blankAction_)
            blankAction_();
        target = monitorPower_ ? BlankingMode::TempPowerOff : BlankingMode::PowerOff;
    } else if (sourceOn_) {
        // The source is known to be on here, as off was handled above. Coming from a power-off
        // mode or NotSet, Black goes out before the canvas is attached; None follows only if a
        // frame is already shown.
        if (appliedMode_ == BlankingMode::NotSet || appliedMode_ == BlankingMode::TempPowerOff ||
            appliedMode_ == BlankingMode::PowerOff) {
            appliedMode_ = BlankingMode::Black;
            send(BlankingMode::Black);
        }
        if (showAction_)
            showAction_();
        target = frameShown_.load() ? BlankingMode::None : BlankingMode::Black;
    } else {
        // The mode is valid but the source has not reported its state yet: the target is Black and
        // neither action runs.
        target = BlankingMode::Black;
    }
    if (target == appliedMode_) {
        VX_LOG(sys::Logger::Debug) << "Blanking stays " << BlankingMode::name(target);
        return;
    }
    VX_LOG(sys::Logger::Info) << "Blanking " << BlankingMode::name(appliedMode_) << " -> "
                              << BlankingMode::name(target);
    appliedMode_ = target;
    send(target);
}

void ScreenBlanker::send(BlankingMode::Enum mode) {
    if (control_)
        control_->setBlankingMode(mode);
}

} // namespace vx::viewer::nazo
