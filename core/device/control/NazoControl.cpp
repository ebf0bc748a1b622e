/*
 * Drives one head of an adapter for the viewers and the device manager: modes, blanking and
 * queries go to the head, and the device's reports come back as NazoControlEvents. The canvas
 * control stays the same while the device window behind it is replaced whenever the head's layout
 * or the device changes. To swap a device, the caller takes lock(), then calls detachDevice,
 * attachDevice, bindHead and attachWindowLocked, and ends with unlock(). lock_ guards the head,
 * the window and the remembered settings; deviceRefLock_ guards just the device reference and its
 * arrival, so simple queries need not wait for a long operation.
 */
#include "core/device/control/NazoControl.h"

#include "core/device/device/VideoDetector.h"
#include "core/device/window/DeviceWindow.h"
#include "core/dez/update/window/DeviceWindow.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/viewer/device/BlankingMode.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::device {

namespace nazo_control {

using ControlEvent = viewer::nazo::NazoControlEvent;

// Text for the log; a state without a name is written as its number, so 7 gives "7".
std::string stateName(std::int32_t state) {
    switch (state) {
    case 0:
        return "NazoDisconnected";
    case 1:
        return "NazoBusy";
    case 2:
        return "NazoFree";
    case 3:
        return "NazoConnectedWithMonitorConnected";
    case 4:
        return "NazoConnectedButMonitorDisconnected";
    default:
        return std::to_string(state);
    }
}

const char* eventName(std::int32_t kind) {
    switch (kind) {
    case ControlEvent::MonitorConnected:
        return "MonitorConnected";
    case ControlEvent::MonitorChange:
        return "MonitorChange";
    case ControlEvent::MonitorDisconnected:
        return "MonitorDisconnected";
    case ControlEvent::NazoDisconnected:
        return "NazoDisconnected";
    case ControlEvent::StandbyButtonToggle:
        return "StandbyButtonToggle";
    case ControlEvent::MonitorModeRestricted:
        return "MonitorModeRestricted";
    default:
        return "UNKNOWN";
    }
}

// Different lengths, or different bytes within the length.
bool sameEdid(const sys::Edid& a, const sys::Edid& b) {
    // The lengths must be compared first: std::equal reads a.length() bytes from b as well.
    return a.length() == b.length() &&
           std::equal(a.bytes().begin(), a.bytes().begin() + a.length(), b.bytes().begin());
}

// A default-constructed mode stands for "no mode requested". Only the timing and the colour depth
// are compared.
bool isInvalidMode(const sys::VideoMode& mode) {
    const sys::VideoMode invalid;
    return static_cast<const sys::VideoTiming&>(mode) ==
               static_cast<const sys::VideoTiming&>(invalid) &&
           mode.bitsPerPixel == invalid.bitsPerPixel;
}

// The connector kinds the viewers know are 1 to 7; anything else is unknown.
std::int32_t connectorKind(std::uint32_t outputType) {
    // For example, type 7 stays 7, while 0 and 9 both become 0.
    return outputType >= 1 && outputType <= 7 ? static_cast<std::int32_t>(outputType) : 0;
}

} // namespace nazo_control

NazoControl::NazoControl(const NazoId& id, const sys::option::MultiOption* encoderSettings,
                         std::shared_ptr<Device> device,
                         std::unique_ptr<ICanvasViewerControlFactory> canvasControlFactory,
                         const AdapterInfo& adapterInfo)
    : sys::Identity("NazoControl", id.toString(), nullptr), sys::Logger::Logged("NazoControl",
                                                                                id.toString()),
      id_(id), device_(std::move(device)), encoderSettings_(encoderSettings),
      adapterInfo_(adapterInfo) {
    if (!device_)
        throw std::invalid_argument("a head control needs a device");
    arrival_ = device_->arrival();
    if (!canvasControlFactory)
        throw std::invalid_argument("a head control needs a canvas control factory");
    // The index is cast to eight bits further on: without this check 256 would turn into 0 and
    // silently select head 0.
    if (id_.index() < 0 || id_.index() >= device_->headCount())
        throw std::invalid_argument(std::string("the device has no head ").append(id_.toString()));
    // The window comes before the canvas control, which is created around it. Events are
    // subscribed to only after both exist, because a layout event uses both.
    deviceWindow_ = buildDeviceWindow();
    head_ = &device_->head(static_cast<std::uint8_t>(id_.index()));
    canvasControl_ = canvasControlFactory->create(deviceWindow_.get());
    if (!canvasControl_)
        throw std::runtime_error("the canvas control factory made no control");
    subscribeToDevice();
    state_ = head_->isMonitorConnected() ? State::NazoConnectedWithMonitorConnected
                                         : State::NazoDisconnected;
}

NazoControl::~NazoControl() {
    if (locked_) {
        // Destroyed by the holder of its lock (the device manager of a lost adapter).
        VX_LOG(sys::Logger::Debug) << id_.toString() << " destroyed while locked";
        // Released in the reverse order of lock(). The canvas has to be free before
        // releaseCanvasControl, which may lock it again.
        canvasLock_.reset();
        locked_ = false;
        lock_.unlock();
    }
    releaseCanvasControl();
    changeListen_.reset();
    buttonListen_.reset();
}

void NazoControl::releaseCanvasControl() {
    // The update engine subscribes to the canvas viewer when it adds it and unsubscribes when it
    // has let it go, which may come only now (a removal that waited for a busy engine): the
    // viewer, and the window it forwards to, live until then.
    const sys::StopWatchClock& clock = sys::StopWatchClock::instance();
    const std::int64_t start = clock.now();
    // Waits by polling until no handler is left or the time limit is reached; with no handlers it
    // returns at once and the control is destroyed as an ordinary member.
    while (canvasControl_ && canvasControl_->handlerCount() != 0) {
        if (clock.ticksToMilliseconds(clock.now() - start) >= CanvasReleaseBoundMs) {
            // Left to the engine without a window: its calls reach the control alone.
            VX_LOG(sys::Logger::Error) << id_.toString()
                                       << ": the update engine still holds the canvas viewer "
                                          "after "
                                       << CanvasReleaseBoundMs << " ms; it is left to the engine";
            // The canvas is detached before ownership is given up, since the window is destroyed
            // with this object while the control lives on. The temporary lock ends with this
            // statement, before release().
            canvasControl_->lock()->detach();
            static_cast<void>(canvasControl_.release());
            return;
        }
        clock.sleep(CanvasReleasePollMs);
    }
}

// Needs a device and an index within its head count; the constructor and bindHead check both
// beforehand. The caller stores the result, so a throw here leaves no half-built window behind.
std::unique_ptr<dez::update::ICanvasViewer> NazoControl::buildDeviceWindow() {
    const auto index = static_cast<std::uint8_t>(id_.index());
    std::unique_ptr<sys::ICommandQueue> queue = sys::CommandQueue::create("DeviceWindow");
    std::unique_ptr<HeadEncoderSetup> setup =
        device_->createHeadEncoderSetup(index, encoderSettings_);
    if (!setup)
        throw std::runtime_error(
            std::string("the device made no encoder set-up for ").append(id_.toString()));
    auto detector = std::make_unique<VideoDetector>(sys::StopWatchClock::instance());
    // The head is taken from the device and not from head_, which points at the null head while
    // bindHead runs this. The parts of the set-up are moved into the window, which owns them from
    // here on.
    auto strategy = std::make_unique<DeviceWindow>(
        device_, device_->head(index), renderControl_, std::move(setup->qualityPolicy),
        std::move(setup->videoStreamStrategy), std::move(setup->tileRenderer), std::move(detector));
    return std::make_unique<dez::update::DeviceWindow>(std::move(strategy), std::move(queue));
}

void NazoControl::subscribeToDevice() {
    // The old subscriptions end before new ones are made, so no event is delivered twice when a
    // device is attached again.
    changeListen_.reset();
    buttonListen_.reset();
    changeListen_ = std::make_unique<sys::EventTemplate<MonitorChangedEvent>::Listen>(
        this, static_cast<sys::EventTemplate<MonitorChangedEvent>::Source*>(device_.get()));
    buttonListen_ = std::make_unique<sys::EventTemplate<MonitorButtonEvent>::Listen>(
        this, static_cast<sys::EventTemplate<MonitorButtonEvent>::Source*>(device_.get()));
}

// Returns a counted reference under the small lock. A caller can go on using the device without a
// lock, even if detachDevice drops it meanwhile.
std::shared_ptr<Device> NazoControl::currentDevice() const {
    sys::ScopedLock hold(deviceRefLock_);
    return device_;
}

// Swaps the state in one step, so the old value in the log is the one really replaced. It raises
// no event; callers do that themselves.
void NazoControl::setState(State state) {
    const std::int32_t old = state_.exchange(state);
    if (old != state)
        VX_LOG(sys::Logger::Debug) << id_.toString() << " state " << nazo_control::stateName(old)
                                   << " -> " << nazo_control::stateName(state);
    else
        VX_LOG(sys::Logger::Debug)
            << id_.toString() << " state stays " << nazo_control::stateName(state);
}

// Takes no lock of its own: checkMonitor calls it while holding lock_, handle and shutDown without
// taking it. Listeners must cope with both.
void NazoControl::raise(std::int32_t kind) {
    viewer::nazo::NazoControlEvent event;
    event.kind = kind;
    VX_LOG(sys::Logger::Debug) << id_.toString() << " raises " << nazo_control::eventName(kind);
    sys::EventTemplate<viewer::nazo::NazoControlEvent>::Source::notify(event);
}

// --- the viewers' interface ---

std::string NazoControl::getName() const {
    return id_.name();
}

std::uint32_t NazoControl::getProductId() const {
    return adapterInfo_.extra;
}

std::int32_t NazoControl::getState() const {
    return state_.load();
}

bool NazoControl::readEdid(sys::Edid& edid) {
    sys::ScopedLock hold(lock_);
    if (!connected())
        return false;
    const bool read = head_->readEdid(edid);
    // Kept even when the read failed. checkMonitor compares its own reading with this one, and
    // setMode takes the monitor's name from it.
    lastEdid_ = edid;
    return read;
}

void NazoControl::getTimingLists(viewer::nazo::TimingLists& lists) {
    sys::ScopedLock hold(lock_);
    if (!connected())
        return;
    OutputTimings timings = head_->getVideoTimings();
    lists.offered = std::move(timings.timings);
    lists.additional = std::move(timings.extraTimings);
}

viewer::nazo::ConnectorInfo NazoControl::getConnectorInfo() const {
    sys::ScopedLock hold(lock_);
    if (!connected())
        return {};
    OutputStatus status = head_->getOutputStatus();
    // The kind is normalised before the status is remembered. checkMonitor does the same to its
    // fresh status, so an unknown type 9 is compared as 0 on both sides and does not look like a
    // change.
    status.outputType = static_cast<std::uint32_t>(nazo_control::connectorKind(status.outputType));
    lastStatus_ = status;
    viewer::nazo::ConnectorInfo info;
    info.kind = static_cast<std::int32_t>(status.outputType);
    info.flag = status.statusFlag;
    return info;
}

sys::VideoMode NazoControl::getCurrentMode() const {
    sys::ScopedLock hold(lock_);
    return connected() ? head_->getCurrentMode() : sys::VideoMode{};
}

bool NazoControl::isModeSupported(const sys::VideoMode& mode) const {
    sys::ScopedLock hold(lock_);
    return connected() && head_->isModeSupported(mode);
}

bool NazoControl::isModeAllowed(const sys::VideoMode& mode) const {
    sys::ScopedLock hold(lock_);
    return connected() && head_->isModeWithinLimits(mode);
}

void NazoControl::setBlankingMode(BlankingMode mode) {
    sys::ScopedLock hold(lock_);
    // Remembered even when nothing can be applied now. blankingSet_ follows only after a mode has
    // reached the head, and checkMonitor and bindHead act on the remembered mode only if it is
    // set.
    blankingMode_ = mode;
    if (!connected())
        return;
    applyBlanking(mode);
    blankingSet_ = true;
}

void NazoControl::applyBlanking(std::int32_t mode) {
    VX_LOG(sys::Logger::Info) << id_.toString() << " blanking "
                              << viewer::nazo::nazotypes::BlankingMode::name(mode);
    if (!device_) {
        VX_LOG(sys::Logger::Warn) << id_.toString() << " has no device to blank";
        return;
    }
    // Cleared for every mode, so that an earlier PowerOff cannot let the device suspend while the
    // head is being changed. Only PowerOff sets it again below.
    device_->setSuspendCondition(false);
    const auto blankHead = [this](bool blank, std::uint8_t powerSaving) {
        head_->setBlanking(blank);
        head_->setPowerSaving(powerSaving);
    };
    // The power saving level rises with the depth of the mode: None and Black use 0, Standby 1,
    // Suspend 2 and both power-off modes 3. All but None also blank the picture.
    switch (mode) {
    case BlankingMode::None:
        blankHead(false, 0);
        break;
    case BlankingMode::Black:
        blankHead(true, 0);
        break;
    // Leaves the head and the eco mode as they are; only the suspend condition has been cleared.
    case BlankingMode::NotSet:
        return;
    case BlankingMode::Suspend:
        blankHead(true, 2);
        break;
    case BlankingMode::Standby:
        blankHead(true, 1);
        break;
    case BlankingMode::TempPowerOff:
    case BlankingMode::PowerOff:
        blankHead(true, 3);
        break;
    default:
        break;
    }
    const bool powerOff = mode == BlankingMode::TempPowerOff || mode == BlankingMode::PowerOff;
    // A device that takes the eco mode change needs no suspend condition. TindleDeviceCommon
    // always answers false, so on that family the lines below always decide.
    if (device_->setEcoMode(powerOff))
        return;
    // This is where the two power-off modes differ: both switch the panel off, but only PowerOff
    // lets the device suspend and lifts the block on it.
    device_->setSuspendCondition(mode == BlankingMode::PowerOff);
    if (mode == BlankingMode::PowerOff)
        device_->setSuspendBlocked(false);
}

void NazoControl::setMode(const sys::VideoMode& mode, bool reportRestriction) {
    sys::ScopedLock hold(lock_);
    // Stored before the connection check, so a mode requested without a monitor is applied by a
    // later checkMonitor.
    requestedMode_ = mode;
    if (!connected() || !device_)
        return;
    // Suspending is blocked while the mode is switched, and the earlier setting is put back
    // afterwards instead of false, so an outer block stays in force.
    const bool previous = device_->setSuspendBlocked(true);
    // Must be read before setMode, which replaces it; the size comparison below depends on the old
    // value.
    const sys::VideoMode old = head_->getOutputMode();
    head_->setMode(mode);
    device_->setSuspendBlocked(previous);
    // Only a change of size is worth a report: going from 1920 x 1080 at 60 Hz to the same size at
    // 50 Hz raises nothing, even on a restricted output.
    const bool otherSize = mode.horizontal.active != old.horizontal.active ||
                           mode.vertical.active != old.vertical.active;
    if (!reportRestriction || !otherSize || !head_->isOutputRestricted())
        return;
    viewer::nazo::NazoControlEvent event;
    event.kind = viewer::nazo::NazoControlEvent::MonitorModeRestricted;
    event.mode[0] = mode.horizontal.active;
    event.mode[1] = mode.vertical.active;
    event.mode[2] = mode.bitsPerPixel;
    event.mode[3] = mode.refreshRate();
    event.text = sys::Edid::monitorName(lastEdid_.bytes());
    VX_LOG(sys::Logger::Info) << id_.toString() << " mode restricted to " << event.mode[0] << " x "
                              << event.mode[1] << " on \"" << event.text << "\"";
    sys::EventTemplate<viewer::nazo::NazoControlEvent>::Source::notify(event);
}

dez::update::ICanvasViewer& NazoControl::getDeviceWindow() {
    // The canvas control is handed out instead of the window itself, so the viewer's reference
    // stays valid when bindHead or rebindHead replaces the window.
    return *canvasControl_;
}

viewer::nazo::IDdcCiDisplayDevice& NazoControl::getDdcCiDisplayDevice() {
    return *this;
}

void NazoControl::setDrawFlag(bool) {}

void NazoControl::setRenderFlag(bool) {}

bool NazoControl::supportsFeature() const {
    return false;
}

std::int32_t NazoControl::getFeatureLevel() const {
    return 0;
}

sys::VersionTriple NazoControl::getFirmwareVersion() const {
    const std::shared_ptr<Device> device = currentDevice();
    return device ? device->firmwareVersion() : sys::VersionTriple{};
}

// detachDevice leaves the arrival alone: it names the last device until attachDevice stores the
// next one.
sys::WeakIdentity NazoControl::getArrival() const {
    sys::ScopedLock hold(deviceRefLock_);
    return arrival_;
}

std::uint32_t NazoControl::getValue() const {
    return value_.load();
}

void NazoControl::setValue(std::uint32_t value) {
    value_.store(value);
}

bool NazoControl::ddcCiWrite(std::uint8_t* buffer, std::uint8_t length) {
    sys::ScopedLock hold(lock_);
    return connected() && head_->write(buffer, length);
}

bool NazoControl::ddcCiRead(std::uint8_t* buffer, std::uint8_t length) {
    sys::ScopedLock hold(lock_);
    return connected() && head_->read(buffer, length);
}

// --- the device manager's interface ---

std::string NazoControl::getIdText() const {
    return id_.toString();
}

std::uint32_t NazoControl::getAdapterExtra() const {
    return adapterInfo_.extra;
}

AdapterInfo NazoControl::getAdapterInfo() const {
    return adapterInfo_;
}

// Needs no connection check, because a detached control has head_ on the null head and never on a
// null pointer.
void NazoControl::setOutputConfiguration(std::uint32_t value) {
    sys::ScopedLock hold(lock_);
    head_->setOutputConfiguration(value);
}

bool NazoControl::getFamilyFlag() const {
    const std::shared_ptr<Device> device = currentDevice();
    return device ? device->familyFlag() : true;
}

std::uint8_t NazoControl::getHeadCount() const {
    const std::shared_ptr<Device> device = currentDevice();
    return device ? device->headCount() : 0;
}

void NazoControl::lock() {
    // lock_ has to be recursive: attachDevice, bindHead and detachDevice take it again on the
    // thread that holds it from here. The canvas lock always comes second, here as in rebindHead,
    // so two threads cannot wait for each other.
    lock_.lock();
    if (locked_)
        VX_ASSERT_FAILED("!locked");
    canvasLock_ = canvasControl_->lock();
    locked_ = true;
}

void NazoControl::unlock() {
    if (!locked_) {
        // Releasing a lock this thread may not hold would break whoever does hold it.
        VX_ASSERT_FAILED("locked");
        return;
    }
    // The flag belongs to lock_ and so is cleared before the lock is given up; afterwards it could
    // overwrite the next holder's value.
    locked_ = false;
    canvasLock_.reset();
    lock_.unlock();
}

void NazoControl::attachDevice(std::shared_ptr<Device> device) {
    if (!locked_)
        VX_ASSERT_FAILED("locked");
    if (device_)
        VX_ASSERT_FAILED("!device");
    if (!device) {
        VX_LOG(sys::Logger::Error) << id_.toString() << " was given no device to attach";
        return;
    }
    sys::ScopedLock hold(lock_);
    {
        // device_ is written under both locks, so holding either is enough to read it. The arrival
        // is fetched first because the move empties the parameter.
        sys::ScopedLock ref(deviceRefLock_);
        arrival_ = device->arrival();
        device_ = std::move(device);
    }
    subscribeToDevice();
}

// Builds the window and picks the head for the attached device. Without a device, or with too few
// heads (index 2 on a two-head adapter), it returns with the window and state untouched.
void NazoControl::bindHead() {
    sys::ScopedLock hold(lock_);
    if (!device_)
        return;
    if (id_.index() < 0 || id_.index() >= device_->headCount()) {
        VX_LOG(sys::Logger::Error) << "the device of " << id_.toString() << " has only "
                                   << int{device_->headCount()} << " heads";
        return;
    }
    // The canvas must not keep pointing at the window about to go.
    if (canvasLock_)
        canvasLock_->detach();
    // Should building the window throw, the control is left with the null head and no window
    // instead of a stale pair.
    head_ = &nullHead_;
    deviceWindow_.reset();
    deviceWindow_ = buildDeviceWindow();
    head_ = &device_->head(static_cast<std::uint8_t>(id_.index()));
    // A panel meant to be off is not cycled, since the cycle ends by switching its power saving
    // back to 0.
    if (blankingSet_ && blankingMode_ != BlankingMode::TempPowerOff &&
        blankingMode_ != BlankingMode::PowerOff)
        device_->cyclePanelPower();
    setState(head_->isMonitorConnected() ? State::NazoConnectedWithMonitorConnected
                                         : State::NazoConnectedButMonitorDisconnected);
}

// Gives the canvas lock away, so the canvas is usable again once the window is attached, although
// lock_ is held until unlock(). A later detachDevice must therefore lock the canvas anew.
void NazoControl::attachWindowLocked() {
    attachWindow(std::move(canvasLock_));
}

void NazoControl::attachWindow(std::unique_ptr<LockedCanvasViewerControl> canvasLock) {
    sys::ScopedLock hold(lock_);
    // If the device or window is missing, the canvas stays detached, and its lock is released all
    // the same when the argument is destroyed.
    if (canvasLock && device_ && deviceWindow_)
        canvasLock->attach(deviceWindow_.get());
}

void NazoControl::checkMonitor() {
    sys::ScopedLock hold(lock_);
    if (!connected())
        return;
    // A remembered PowerOff is repeated as TempPowerOff: the panel goes off again, but the device
    // is not allowed to suspend.
    if (blankingSet_ && blankingMode_ > BlankingMode::Black)
        applyBlanking(blankingMode_ == BlankingMode::PowerOff ? BlankingMode::TempPowerOff
                                                              : blankingMode_);
    sys::Edid fresh;
    head_->readEdid(fresh);
    OutputStatus status = head_->getOutputStatus();
    status.outputType = static_cast<std::uint32_t>(nazo_control::connectorKind(status.outputType));
    const bool requested = !nazo_control::isInvalidMode(requestedMode_);
    // Any one of three differences counts: the requested mode is no longer supported, the EDID
    // differs or the connector status differs. The remembered values are not updated here, so each
    // check reports the change again until the viewers call readEdid and getConnectorInfo.
    if ((requested && !head_->isModeSupported(requestedMode_)) ||
        !nazo_control::sameEdid(fresh, lastEdid_) || !(status == lastStatus_)) {
        raise(viewer::nazo::NazoControlEvent::MonitorChange);
        return;
    }
    if (!requested)
        return;
    // Reached only with the same monitor and a mode it still supports, so the mode can be set
    // again without asking the viewers.
    head_->setMode(requestedMode_);
    if (!blankingSet_)
        return;
    if (blankingMode_ == BlankingMode::None || blankingMode_ == BlankingMode::Black)
        applyBlanking(blankingMode_);
    else if (device_)
        device_->cyclePanelPower();
}

void NazoControl::detachDevice() {
    if (!locked_)
        VX_ASSERT_FAILED("locked");
    sys::ScopedLock hold(lock_);
    // Teardown runs from the outside in: events stop, the canvas lets go of the window, head_
    // leaves the device, the window is destroyed, and the device reference goes last.
    setState(State::NazoDisconnected);
    changeListen_.reset();
    buttonListen_.reset();
    if (canvasLock_) {
        canvasLock_->detach();
    } else {
        // The canvas was handed on already: it still must not point at the window about to go.
        canvasControl_->lock()->detach();
    }
    head_ = &nullHead_;
    deviceWindow_.reset();
    sys::ScopedLock ref(deviceRefLock_);
    device_.reset();
}

void NazoControl::shutDown() {
    // TempPowerOff turns the panel off without setting the suspend condition. lock_ is released
    // again before the event is raised.
    setBlankingMode(BlankingMode::TempPowerOff);
    raise(viewer::nazo::NazoControlEvent::NazoDisconnected);
    setState(State::NazoDisconnected);
}

// The old window is taken down before the layout changes, because its encoder set-up was made from
// the old layout; bindHead then builds one from the new.
void NazoControl::rebindHead(const PageLayoutParameters& layout, bool resetMode) {
    sys::ScopedLock hold(lock_);
    std::unique_ptr<LockedCanvasViewerControl> canvasLock = canvasControl_->lock();
    canvasLock->detach();
    deviceWindow_.reset();
    head_->setLayout(layout);
    if (resetMode)
        head_->resetMode();
    // When locked_ is set, this thread is already inside lock() and unlock(). Binding and
    // attaching are then left to that sequence, and the canvas stays detached until it does so.
    if (!locked_) {
        bindHead();
        attachWindow(std::move(canvasLock));
    }
}

// --- the device's events ---

void NazoControl::handle(const sys::EventTemplate<MonitorChangedEvent>::Source*,
                         const MonitorChangedEvent& event) {
    // One device serves several heads, and each head's control hears all of its events.
    if (event.id != id_)
        return;
    switch (event.kind) {
    case MonitorChangedKind::AttachedOrDetached:
        // 0 means attached and 1 detached; other values are ignored. The state is set before the
        // event is raised, so a listener that asks for it sees the new one.
        if (event.value == 0) {
            setState(State::NazoConnectedWithMonitorConnected);
            raise(viewer::nazo::NazoControlEvent::MonitorConnected);
            renderControl_->notify({RenderControlEvent::Refresh, 0});
        } else if (event.value == 1) {
            setState(State::NazoConnectedButMonitorDisconnected);
            raise(viewer::nazo::NazoControlEvent::MonitorDisconnected);
        }
        break;
    case MonitorChangedKind::MonitorChanged:
    case MonitorChangedKind::PixelClockChanged:
        raise(viewer::nazo::NazoControlEvent::MonitorChange);
        break;
    case MonitorChangedKind::LayoutChanged:
        rebindHead(event.layout, event.reset);
        break;
    default:
        break;
    }
}

void NazoControl::handle(const sys::EventTemplate<MonitorButtonEvent>::Source*,
                         const MonitorButtonEvent& event) {
    // Value 0 is what TindleDevice sends for a press, always with head 0's id, so the controls of
    // other heads ignore it.
    if (event.id == id_ && event.value == 0)
        raise(viewer::nazo::NazoControlEvent::StandbyButtonToggle);
}

} // namespace vx::nazo::vx3::device
