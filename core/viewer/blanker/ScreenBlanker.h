#pragma once
// Decides from a handful of conditions whether a viewer's output shows the desktop or is
// blanked, and in which blanking mode; tells the device and lets the viewer attach to or detach
// from its canvas. Driven by its viewer on the viewer-provider thread; no lock.

#include "core/sys/logger/Logged.h"
#include "core/viewer/device/NazoControl.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vx::viewer::nazo {

class ScreenBlanker : public virtual sys::Logger::Logged {
public:
    // The control must not be null (reported as an assertion failure; the blanker then sends
    // nothing). blankAction detaches the viewer from its canvas, showAction attaches it.
    ScreenBlanker(std::shared_ptr<NazoControl> control, bool monitorPower,
                  std::function<void()> blankAction, std::function<void()> showAction);
    // Sends "PowerOff" whatever was sent before.
    ~ScreenBlanker() override;
    ScreenBlanker(const ScreenBlanker&) = delete;
    ScreenBlanker& operator=(const ScreenBlanker&) = delete;

    // Each input sets its condition and evaluates again.
    void setSourceOn(bool on);
    // Suspending also forgets that a frame was shown.
    void setSuspended(bool suspended);
    void setMonitorPower(bool powered);
    void setCanvasAttached(bool attached);
    // An invalid mode also forgets that a frame was shown.
    void setModeValid(bool valid);
    void setFrameShown(bool shown);
    void toggleStandby();
    // The next evaluation sends its mode again even when nothing changed.
    void refresh();

    // The one input that may be read on another thread (the device window's dispatcher).
    bool isFrameShown() const { return frameShown_.load(); }

private:
    void evaluate();
    void send(nazotypes::BlankingMode::Enum mode);

    std::shared_ptr<NazoControl> control_;
    // Unknown until the source reports its state.
    std::optional<bool> sourceOn_;
    bool suspended_ = false;
    bool monitorPower_;
    bool canvasAttached_ = false;
    bool modeValid_ = false;
    std::atomic<bool> frameShown_{false};
    bool standby_ = false;
    std::function<void()> blankAction_;
    std::function<void()> showAction_;
    nazotypes::BlankingMode::Enum appliedMode_ = nazotypes::BlankingMode::NotSet;
};

} // namespace vx::viewer::nazo
