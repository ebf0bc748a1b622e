#pragma once
// The control of one head of a current-generation adapter (see Vx3NazoControl for the device
// manager's sequences). It owns the head's device window and the stable canvas the viewer draws
// into; the canvas is switched from window to window as the device comes and goes.
//
// Threads: the viewer calls from the viewer-provider thread and the device manager from its
// own, both serialised by the control's re-entrant lock. The device's monitor events of kinds 0
// to 3 and its button events run on their raising thread without that lock, so the state is
// atomic and the device getters hold their own reference to the device for the call.

#include "core/device/control/Vx3NazoControl.h"
#include "core/device/device/Device.h"
#include "core/device/topology/NullHeadControl.h"
#include "core/device/window/RenderControlEvent.h"
#include "core/dez/device/ICanvasViewerControl.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vx::sys::option {
class MultiOption;
}

namespace vx::nazo::vx3::device {

class NazoControl final : public Vx3NazoControl,
                          public virtual sys::Logger::Logged,
                          public sys::EventTemplate<MonitorChangedEvent>::Handler,
                          public sys::EventTemplate<MonitorButtonEvent>::Handler {
public:
    using State = viewer::nazo::nazoState::Enum;
    using BlankingMode = viewer::nazo::nazotypes::BlankingMode::Enum;
    // As long as a synchronous update-engine call waits.
    static constexpr std::int64_t CanvasReleaseBoundMs = 5000;
    static constexpr std::int32_t CanvasReleasePollMs = 10;

    // Builds the head's device window and the canvas over it; throws what the device or the
    // factories throw. The device must not be empty.
    NazoControl(const NazoId& id, const sys::option::MultiOption* encoderSettings,
                std::shared_ptr<Device> device,
                std::unique_ptr<ICanvasViewerControlFactory> canvasControlFactory,
                const AdapterInfo& adapterInfo);
    // Waits until no update engine holds the canvas viewer; one still held after
    // CanvasReleaseBoundMs is left to the engine, detached from the window, with an error line.
    ~NazoControl() override;

    // The viewers' interface.
    std::string getName() const override;
    std::uint32_t getProductId() const override;
    std::int32_t getState() const override;
    bool readEdid(sys::Edid& edid) override;
    void getTimingLists(viewer::nazo::TimingLists& lists) override;
    viewer::nazo::ConnectorInfo getConnectorInfo() const override;
    sys::VideoMode getCurrentMode() const override;
    bool isModeSupported(const sys::VideoMode& mode) const override;
    bool isModeAllowed(const sys::VideoMode& mode) const override;
    void setBlankingMode(BlankingMode mode) override;
    void setMode(const sys::VideoMode& mode, bool reportRestriction) override;
    dez::update::ICanvasViewer& getDeviceWindow() override;
    viewer::nazo::IDdcCiDisplayDevice& getDdcCiDisplayDevice() override;
    // First-generation hints: no effect here.
    void setDrawFlag(bool textContent) override;
    void setRenderFlag(bool videoContent) override;
    bool supportsFeature() const override;
    std::int32_t getFeatureLevel() const override;
    sys::VersionTriple getFirmwareVersion() const override;
    sys::WeakIdentity getArrival() const override;
    std::uint32_t getValue() const override;
    void setValue(std::uint32_t value) override;

    // DDC/CI through the head, in state 3 only.
    bool ddcCiWrite(std::uint8_t* buffer, std::uint8_t length) override;
    bool ddcCiRead(std::uint8_t* buffer, std::uint8_t length) override;

    // The device manager's interface.
    std::string getIdText() const override;
    std::uint32_t getAdapterExtra() const override;
    AdapterInfo getAdapterInfo() const override;
    void setOutputConfiguration(std::uint32_t value) override;
    bool getFamilyFlag() const override;
    std::uint8_t getHeadCount() const override;
    void lock() override;
    void unlock() override;
    void attachDevice(std::shared_ptr<Device> device) override;
    void bindHead() override;
    void attachWindowLocked() override;
    void checkMonitor() override;
    void detachDevice() override;
    void shutDown() override;
    // Gives the canvas to the current device window (when there is one) and releases the hold.
    void attachWindow(std::unique_ptr<LockedCanvasViewerControl> canvasLock);

    void handle(const sys::EventTemplate<MonitorChangedEvent>::Source* source,
                const MonitorChangedEvent& event) override;
    void handle(const sys::EventTemplate<MonitorButtonEvent>::Source* source,
                const MonitorButtonEvent& event) override;

private:
    // The tests' view of its state.
    friend struct NazoControlTestAccess;

    std::unique_ptr<dez::update::ICanvasViewer> buildDeviceWindow();
    void subscribeToDevice();
    void setState(State state);
    void raise(std::int32_t kind);
    // Destruction: waits, at most CanvasReleaseBoundMs, until no update engine holds the canvas
    // viewer any more.
    void releaseCanvasControl();
    void applyBlanking(std::int32_t mode);
    void rebindHead(const PageLayoutParameters& layout, bool resetMode);
    std::shared_ptr<Device> currentDevice() const;
    bool connected() const { return state_.load() == State::NazoConnectedWithMonitorConnected; }

    mutable sys::CriticalSection lock_;
    const NazoId id_;
    std::shared_ptr<Device> device_;
    // The arrival of the device last attached: kept while the adapter is away, so that what is
    // described of the control meanwhile belongs to the arrival that left.
    sys::WeakIdentity arrival_;
    // Guards device_ and arrival_ for the getters that do not take the control's lock.
    mutable sys::CriticalSection deviceRefLock_;
    const sys::option::MultiOption* encoderSettings_;
    // Shared with the device window, which a stuck dispatcher may keep after this control.
    const std::shared_ptr<sys::EventTemplate<RenderControlEvent>::Source> renderControl_ =
        std::make_shared<sys::EventTemplate<RenderControlEvent>::Source>();
    std::unique_ptr<dez::update::ICanvasViewer> deviceWindow_;
    NullHeadControl nullHead_;
    HeadControl* head_ = &nullHead_;
    std::unique_ptr<ICanvasViewerControl> canvasControl_;
    std::unique_ptr<LockedCanvasViewerControl> canvasLock_;
    std::unique_ptr<sys::EventTemplate<MonitorChangedEvent>::Listen> changeListen_;
    std::unique_ptr<sys::EventTemplate<MonitorButtonEvent>::Listen> buttonListen_;
    std::atomic<std::int32_t> state_{State::NazoDisconnected};
    sys::VideoMode requestedMode_;
    sys::Edid lastEdid_;
    mutable OutputStatus lastStatus_;
    bool blankingSet_ = false;
    std::int32_t blankingMode_ = 0;
    bool locked_ = false;
    std::atomic<std::uint32_t> value_{0};
    const AdapterInfo adapterInfo_;
};

} // namespace vx::nazo::vx3::device
