#pragma once
// The device object of one first-generation USB adapter or network display. It asks the Nazo
// manager whether the device is present and who holds it, opens a facade only while it is
// connected, opens it again after errors, restarts and power changes, and meanwhile remembers
// what a new facade must be given (mode, pages, blanking, render flag). It is also the drawing
// target of its device window, which the canvas reaches through a canvas control: a device freed
// while an update engine still holds the control (its viewer gave up waiting for the removal)
// cuts the control from the window and leaves it to the engine, so the late removal touches
// nothing freed.
//
// One recursive device lock guards every member; it is taken by every operation that touches
// the facade and by the five device operations, and held by the device window for a whole
// drawing pass. Callers: the device-manager thread (service, stop, start, removal, requestOpen),
// the viewer-provider thread through the control, the device window's dispatcher thread through
// the drawing part. getState, getAdapterInfo, setDrawFlag and getDrawFlag take no device lock.
// Events are raised with the lock held.
//
// The Nazo manager and the facades it opens are reached for opening, describing and closing on
// the device-manager thread alone, and no thread ever waits there for another device: a call from
// another thread on a device that is not connected returns its default at once and asks the
// device-manager thread to connect it (the reconnect request given at construction, which posts
// a requestOpen there). Attempts are spaced by the time of the last failure, never by sleeping.

#include "core/dez/device/ICanvasViewerControl.h"
#include "core/legacy/device/Nazo.h"
#include "core/manager/legacy/Device.h"
#include "core/manager/legacy/DeviceDraw.h"
#include "core/manager/legacy/SurfaceFactory.h"
#include "core/manager/nazo/AdapterInfo.h"
#include "core/monitor/modes/VideoTimingRuleExecutor.h"
#include "core/monitor/timing/MonitorSpec.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/time/Clock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vx::dez::update {
class DeviceWindow;
}

namespace vx::nazo {

class NazoManager;

struct MonitorStatus {
    std::uint8_t isValidChecksum = 0;
    std::uint8_t isConnected = 0;
    std::uint8_t checksum = 0;
};

// "MonitorStatus: is_valid_checksum = true; is_connected = false; checksum = 12".
std::string monitorStatusText(const MonitorStatus& status);

class DeviceRaw : public Device,
                  public DeviceDraw,
                  public DeviceDrawAccess,
                  public IDeviceI2c,
                  public viewer::nazo::IDdcCiDisplayDevice,
                  public virtual sys::Logger::Logged {
public:
    static constexpr std::int64_t ReconnectSpacingMs = 500;
    static constexpr std::int64_t SettleMs = 10000;
    static constexpr std::uint16_t DdcCiReadAddress = 0x6F;
    static constexpr std::uint16_t DdcCiWriteAddress = 0x6E;
    // Monitor messages for the message queue.
    static constexpr std::uint32_t MonitorGoneMessage = 1;
    static constexpr std::uint32_t MonitorChangedMessage = 4;

    enum Phase : std::int32_t { Stopped = 0, Running = 1, Restarting = 2 };

    // Asks the device-manager thread to call requestOpen on this device soon; any thread, with
    // the device lock held, so it only posts.
    using ReconnectRequest = std::function<void()>;

    // Both outlive the device. The initial poll finds the device's presence and holder without
    // opening it. The message queue may be null; without a reconnect request a wanted device is
    // connected by the next service tick.
    DeviceRaw(const std::string& name, NazoManager& nazoManager, sys::Sender* messages,
              const sys::Clock& clock, ReconnectRequest reconnect = {});
    ~DeviceRaw() override;

    // The control.
    void firstHandlerAdded() override;
    std::string getName() const override { return name_; }
    std::uint32_t getProductId() const override;
    std::int32_t getState() const override { return state_.load(); }
    AdapterInfo getAdapterInfo() const;
    bool readEdid(sys::Edid& edid) override;
    void getTimingLists(viewer::nazo::TimingLists& lists) override;
    viewer::nazo::ConnectorInfo getConnectorInfo() const override { return {}; }
    sys::VideoMode getCurrentMode() const override;
    bool isModeSupported(const sys::VideoMode& mode) const override;
    bool isModeAllowed(const sys::VideoMode& mode) const override { return isModeSupported(mode); }
    void setBlankingMode(viewer::nazo::nazotypes::BlankingMode::Enum mode) override;
    void setMode(const sys::VideoMode& mode, bool reportRestriction) override;
    dez::update::ICanvasViewer& getDeviceWindow() override;
    viewer::nazo::IDdcCiDisplayDevice& getDdcCiDisplayDevice() override { return *this; }
    void setDrawFlag(bool textContent) override { drawFlag_ = textContent; }
    void setRenderFlag(bool videoContent) override;
    bool supportsFeature() const override { return true; }
    std::int32_t getFeatureLevel() const override { return 1; }
    sys::VersionTriple getFirmwareVersion() const override { return {}; }
    // A first-generation board is on no bus the desktop manager could tell apart by arrival.
    sys::WeakIdentity getArrival() const override { return {}; }
    std::uint32_t getValue() const override { return value_; }
    void setValue(std::uint32_t value) override { value_ = value; }

    // The device operations.
    void service() override;
    void stop() override;
    void start() override;
    void requestOpen() override;
    void onRemoved() override;

    // The drawing part.
    void fillRect(const sys::geometry::RectL& rect, std::uint32_t colour) override;
    void drawSurface(const sys::geometry::RectL& rect, const sys::Surface& surface,
                     std::uint32_t quality) override;
    void selectDrawPage(std::int32_t page) override;
    void showPage(std::int32_t page, std::uint32_t flags) override;
    sys::geometry::RectL getScreenSize() override;
    std::int32_t getPageCount() override;
    std::int32_t getDrawPage() override;
    std::int32_t getShownPage() override;
    void syncDrawing(bool sync, bool endOfFrame) override;
    bool getDrawFlag() const override { return drawFlag_; }
    void copyRect(const sys::geometry::RectL& rect, DrawPoint source,
                  std::int32_t sourcePage) override;
    LockedDevice lockDevice() override { return LockedDevice(lock_, *this); }

    bool readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;
    bool writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override;
    bool ddcCiWrite(std::uint8_t* buffer, std::uint8_t length) override;
    bool ddcCiRead(std::uint8_t* buffer, std::uint8_t length) override;

private:
    // The tests' view of its state.
    friend struct DeviceRawTestAccess;

    std::int32_t phase() const;

    bool hasFacade() const;

    // Calls the facade when the device is connected and running; a facade error marks the
    // device for a recheck and leaves the operation's default. Lock held.
    template <class F> bool guarded(F&& call);
    bool connected() const;
    // Any thread: wants the device and, when it could connect, asks the device-manager thread.
    void wantOpen();
    bool connect();
    void onReleaseAsked(bool leaving);
    void initialiseFacade();
    sys::VideoMode chooseMode();
    void applyPages();
    void poll();
    void finishRecheck();
    void checkMonitor();
    bool monitorChanged(const sys::MonitorSpec& next) const;
    void announceStateChange();
    void announceState(std::int32_t state);
    void kickRender();
    void setState(std::int32_t state);
    void onDeviceError(const std::string& text);
    void dropFacade();
    void send(std::uint32_t message);

    const sys::Clock& clock_;
    std::unique_ptr<sys::VideoTimingRuleExecutor> rules_;
    mutable sys::CriticalSection lock_;
    std::atomic<std::int32_t> state_{0};
    std::string name_;
    std::uint32_t productId_ = 0;
    std::unique_ptr<Nazo> facade_;
    NazoManager& nazoManager_;
    std::int32_t announcedState_ = 0;
    // What the device-manager thread last learnt of the device, for getAdapterInfo.
    mutable std::mutex infoLock_;
    AdapterInfo adapterInfo_;
    ReconnectRequest reconnect_;
    bool reconnectAsked_ = false;
    MonitorStatus monitorStatus_;
    sys::MonitorSpec monitor_;
    sys::VideoMode currentMode_;
    std::int32_t blankingMode_ = 0;
    std::int32_t shownPage_ = 0;
    std::int32_t drawPage_ = 0;
    std::int32_t pageCount_ = 2;
    bool wanted_ = false;
    bool recheck_ = false;
    // Tick of the last failed connect, and of the start that found the device connected.
    bool attemptFailed_ = false;
    std::int64_t attemptTicks_ = 0;
    std::int64_t settleTicks_ = 0;
    std::int32_t phase_ = Running;
    // Made before the window, which draws through it, and released after it.
    std::unique_ptr<SurfaceFactory> surfaceFactory_;
    std::unique_ptr<dez::update::DeviceWindow> deviceWindow_;
    // What the canvas holds in front of the window: an engine that still holds it when the device
    // goes (a removal its viewer gave up on) is left with the control alone, cut from the window.
    std::unique_ptr<vx3::device::ICanvasViewerControl> canvasControl_;
    // Not the device lock: the window's dispatcher thread takes that while the window starts.
    std::mutex windowLock_;
    std::atomic<bool> drawFlag_{false};
    bool renderFlag_ = true;
    sys::Sender* messages_;
    std::atomic<std::uint32_t> value_{0};
};

} // namespace vx::nazo
