/*
 * Keeps one first-generation device usable: it tracks whether the device is absent, held
 * elsewhere, free or connected, opens a facade on it when wanted, and reopens that facade after
 * errors and restarts. On each tick service() lets poll() settle state_ and connect, then
 * checkMonitor() looks for a changed monitor. A failing device call only marks the device for a
 * recheck, which the next poll() carries out. state_ is the latest finding and announcedState_
 * what listeners were last told, so a loss repaired within one tick is not reported as a
 * disconnection. Modes, pages and flags are remembered and pushed into the next facade.
 */
#include "core/manager/legacy/DeviceRaw.h"

#include "core/dez/device/CanvasViewerControl.h"
#include "core/dez/update/window/DeviceWindow.h"
#include "core/manager/nazomanager/NazoManager.h"
#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"
#include "core/monitor/modes/StandardVideoTimingRules.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <mutex>
#include <sstream>
#include <vector>

namespace vx::nazo {

namespace {

// Null for a number outside the table, so deviceStateText() prints an unknown state such as 7 as
// "7".
const char* deviceStateName(std::int32_t state) {
    static const char* const names[] = {"NazoDisconnected", "NazoBusy", "NazoFree",
                                        "NazoConnectedWithMonitorConnected",
                                        "NazoConnectedButMonitorDisconnected"};
    return state >= 0 && state <= 4 ? names[state] : nullptr;
}

std::string deviceStateText(std::int32_t state) {
    const char* name = deviceStateName(state);
    return name ? name : std::to_string(state);
}

// Lets the timing rules ask the device about modes.
class OutputInfoProviderViaDevice : public sys::rules::OutputInfoProvider {
public:
    explicit OutputInfoProviderViaDevice(const DeviceRaw& device) : device_(device) {}
    // A depth below 8 is asked as 8, so a rule passing 0 bits still gets an answer for a real
    // depth. The question goes through isModeSupported(), which takes the device lock and marks
    // the device as wanted.
    bool supportsMode(const sys::VideoTiming& timing, std::int32_t bitsPerPixel) const override {
        return device_.isModeSupported(sys::VideoMode(timing, std::max(bitsPerPixel, 8)));
    }
    bool fitsLimits(const sys::VideoTiming& timing, std::int32_t bitsPerPixel) const override {
        return device_.isModeAllowed(sys::VideoMode(timing, std::max(bitsPerPixel, 8)));
    }
    bool isDisplayPortExternal() const override {
        return device_.getConnectorInfo().kind == viewer::nazo::ConnectorInfo::DisplayPortExternal;
    }

private:
    const DeviceRaw& device_;
};

// The length is clamped before copying and the rest stays zero: a length of -1 copies nothing, and
// 1500 copies 1024 bytes.
sys::MonitorSpec monitorSpecOf(const EdidBuffer& edid) {
    sys::EdidBytes bytes{};
    const auto length = static_cast<std::size_t>(std::clamp(edid.length, 0, 1024));
    std::copy(edid.bytes, edid.bytes + length, bytes.begin());
    return sys::Edid::monitorSpec(bytes);
}

// The canvas controls of devices gone while an update engine still held them. Each waits here
// until its engine has let it go (the engine unsubscribes last), and the next device to go frees
// it then; one left at the end stays reachable.
class LeftControls {
public:
    // Controls whose handlers have gone are freed first. The new one is kept only if it still has
    // handlers; otherwise it is destroyed when the parameter goes.
    void leave(std::unique_ptr<vx3::device::ICanvasViewerControl> control) {
        std::lock_guard guard(lock_);
        left_.erase(std::remove_if(left_.begin(), left_.end(),
                                   [](const auto& held) { return held->handlerCount() == 0; }),
                    left_.end());
        if (control->handlerCount() != 0)
            left_.push_back(std::move(control));
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<vx3::device::ICanvasViewerControl>> left_;
};

LeftControls& leftControls() {
    // Never destroyed: an engine may still reach a control at the process's end.
    static auto* controls = new LeftControls;
    return *controls;
}

} // namespace

std::string monitorStatusText(const MonitorStatus& status) {
    std::ostringstream out;
    out << "MonitorStatus: is_valid_checksum = " << (status.isValidChecksum ? "true" : "false")
        << "; is_connected = " << (status.isConnected ? "true" : "false")
        << "; checksum = " << static_cast<int>(status.checksum);
    return out.str();
}

DeviceRaw::DeviceRaw(const std::string& name, NazoManager& nazoManager, sys::Sender* messages,
                     const sys::Clock& clock, ReconnectRequest reconnect)
    : Identity("DeviceRaw", name, nullptr), Logged("DeviceRaw", name), clock_(clock), name_(name),
      nazoManager_(nazoManager), reconnect_(std::move(reconnect)),
      surfaceFactory_(std::make_unique<TransformedSurfaceFactory>()), messages_(messages) {
    sys::ScopedLock guard(lock_);
    // Finds the first state before any caller can reach the device. The rules are made only
    // afterwards, so nothing on the poll's path may use them.
    poll();
    // The provider lives as long as the executor, which this device owns.
    rules_ =
        sys::rules::makeStandardRuleExecutor(std::make_shared<OutputInfoProviderViaDevice>(*this));
}

DeviceRaw::~DeviceRaw() {
    // An exception leaving a destructor would end the process, so a failed close is only logged.
    try {
        nazoManager_.closeDevice(name_);
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Warn) << "closing " << name_
                                  << " failed: " << sys::describeCurrentException();
    }
    VX_LOG(sys::Logger::Debug) << "device " << name_ << " destroyed";
    if (canvasControl_) {
        // The control is detached before it is handed over, because an engine that still holds it
        // may use it after this device has gone.
        canvasControl_->lock()->detach();
        if (canvasControl_->handlerCount() != 0)
            VX_LOG(sys::Logger::Error) << "an update engine still holds the window of " << name_
                                       << "; its canvas control waits for the engine alone";
        leftControls().leave(std::move(canvasControl_));
    }
    // The window draws through this device and its surface factory: it goes first.
    deviceWindow_.reset();
    surfaceFactory_.reset();
    // The facade goes last, after the window that draws through it, and under the lock that guards
    // it elsewhere.
    sys::ScopedLock guard(lock_);
    facade_.reset();
}

std::int32_t DeviceRaw::phase() const {
    sys::ScopedLock guard(lock_);
    return phase_;
}

bool DeviceRaw::hasFacade() const {
    sys::ScopedLock guard(lock_);
    return facade_ != nullptr;
}

// Lock held by the caller. All three conditions matter: during a restart state_ is still 3 while
// the phase is not Running, and a stopped device has no facade.
bool DeviceRaw::connected() const {
    return phase_ == Running && state_.load() == 3 && facade_;
}

// Returns true only if the call ran to its end; a caller that needs an answer must have a fallback
// for false. A sys::Exception is turned into a recheck, and other exceptions pass through. The
// state is left alone, so until the next poll further calls still reach the same facade.
template <class F> bool DeviceRaw::guarded(F&& call) {
    if (!connected())
        return false;
    try {
        call(*facade_);
        return true;
    } catch (const sys::Exception&) {
        onDeviceError(sys::describeCurrentException());
    }
    return false;
}

void DeviceRaw::send(std::uint32_t message) {
    if (messages_)
        messages_->send(message);
}

void DeviceRaw::dropFacade() {
    facade_.reset();
}

// Lock held. The caller is the device-manager thread; too early an attempt is left to a later
// tick, since sleeping here would hold up every other device and the drawing threads.
bool DeviceRaw::connect() {
    // Only a failed attempt imposes a wait; after a success the next connect() goes ahead at once.
    // The wait counts from the moment the failure was recorded, not from the start of the attempt.
    if (attemptFailed_) {
        const std::int64_t waited = clock_.ticksToMilliseconds(clock_.now() - attemptTicks_);
        if (waited < ReconnectSpacingMs) {
            VX_LOG(sys::Logger::Info) << "connecting " << name_ << " again waits another "
                                      << ReconnectSpacingMs - waited << " ms";
            return false;
        }
    }
    // The old facade is released before the new one is opened, so that two are never held for the
    // same name.
    if (facade_)
        dropFacade();
    else
        VX_LOG(sys::Logger::Info) << "no facade to replace for " << name_;
    try {
        // The callback holds a bare pointer to this device, so it must not be called once the
        // device is destroyed.
        facade_ = nazoManager_.openDevice(name_, false,
                                          [this](bool leaving) { onReleaseAsked(leaving); });
        VX_LOG(sys::Logger::Info) << "opened " << name_;
        // Part of the attempt: if it throws, the connection counts as failed although the device
        // was opened, and the next attempt replaces the facade.
        initialiseFacade();
        attemptFailed_ = false;
        // The caller moves state_ to 3. Connecting leaves it as it was, which is how
        // initialiseFacade() tells a restart from a first connection.
        return true;
    } catch (...) {
        VX_LOG(sys::Logger::Warn) << "connecting " << name_
                                  << " failed: " << sys::describeCurrentException();
        attemptFailed_ = true;
        attemptTicks_ = clock_.now();
    }
    return false;
}

// The medium asks for the device to be let go (or says it is leaving): the screen is blanked, on
// the medium's thread, which may wait for the release.
void DeviceRaw::onReleaseAsked(bool leaving) {
    VX_LOG(sys::Logger::Info) << "the medium asks for " << name_ << " to be let go (" << leaving
                              << ")";
    setBlankingMode(static_cast<viewer::nazo::nazotypes::BlankingMode::Enum>(leaving));
}

// Lock held. Viewer threads do not connect themselves; they post one request, and reconnectAsked_
// holds back further ones until requestOpen() has run. For an absent device (state 0) nothing is
// posted, but wanted_ stays set, so the poll that finds it present and free connects it.
void DeviceRaw::wantOpen() {
    wanted_ = true;
    const std::int32_t state = state_.load();
    if (phase_ != Running || (state != 1 && state != 2) || reconnectAsked_ || !reconnect_)
        return;
    reconnectAsked_ = true;
    reconnect_();
}

// Tries three sources in order: the mode already remembered, the monitor's preferred timing at 24
// bits, and the mode the device reports. The last also replaces a choice the device does not
// support, so a remembered mode is kept only if this board can show it.
sys::VideoMode DeviceRaw::chooseMode() {
    sys::VideoMode mode = currentMode_;
    if (mode.bitsPerPixel == 0 || !mode.isValid()) {
        EdidBuffer edid;
        // 128 bytes is one EDID base block; a shorter read cannot hold the preferred timing.
        if (facade_->readEdid(edid) && edid.length >= 128) {
            sys::EdidBytes bytes{};
            std::copy(edid.bytes, edid.bytes + std::min(edid.length, 1024), bytes.begin());
            if (bytes[24] != 0)
                mode = sys::VideoMode(sys::Edid::preferredTiming(bytes), 24);
        }
    }
    if (mode.bitsPerPixel == 0 || !mode.isValid() || !facade_->isModeSupported(mode))
        mode = facade_->getMode();
    return mode;
}

// Fits the remembered pages to the page count of the current mode, which may differ from the one
// they were chosen in. With 2 pages, a remembered page 5 becomes 1; with a count of 0, page 0 is
// selected.
void DeviceRaw::applyPages() {
    pageCount_ = facade_->pageCount();
    const std::int32_t last = std::max(pageCount_ - 1, 0);
    shownPage_ = std::clamp(shownPage_, 0, last);
    facade_->setDisplayPage(shownPage_, 1);
    drawPage_ = std::clamp(drawPage_, 0, last);
    facade_->setDrawPage(drawPage_);
}

// Called by connect() with the lock held. Whatever it throws fails the attempt, except a refused
// mode, which is logged so that the device still comes up.
void DeviceRaw::initialiseFacade() {
    currentMode_ = chooseMode();
    VX_LOG(sys::Logger::Info) << name_ << " takes the mode " << currentMode_ << " at "
                              << currentMode_.bitsPerPixel << " bits";
    try {
        facade_->setMode(currentMode_);
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Warn) << "setting the mode of " << name_
                                  << " failed: " << sys::describeCurrentException();
    }
    productId_ = facade_->deviceKind();
    // Before the first pixel goes out, so that the cache mirrors the board from the start: the
    // cached, trimming, line-copy and adaptive modes, the quality policy and the displayed-frame
    // check all work from it.
    facade_->enableCache();
    facade_->fillRectRgb({0, 0, currentMode_.horizontal.active, currentMode_.vertical.active}, 0);
    facade_->setLineCopy(renderFlag_ ? 1 : 0);
    facade_->setBlankingMode(static_cast<BlankingMode>(blankingMode_));
    applyPages();
    // Records the monitor found at connection, so that checkMonitor() later reports only
    // differences from it. During a start or restart this is skipped, and checkMonitor() probes
    // once the phase is Running.
    if (phase_ == Running) {
        const MonitorProbe probe = facade_->probeMonitor();
        monitorStatus_ = {probe.ok, probe.present, probe.value};
        EdidBuffer edid;
        if (facade_->readEdid(edid))
            monitor_ = monitorSpecOf(edid);
    }
    // State 3 here means a restart, as the other paths set 3 only after connect() returns. Those
    // get their refresh from announceStateChange() or finishRecheck().
    if (state_.load() == 3)
        kickRender();
    // Reached only when everything above went through, so a failed attempt leaves the device
    // restarting and the next tick tries again.
    if (phase_ == Restarting)
        phase_ = Running;
}

// Lock held. A restarting device only retries its connection until SettleMs have passed, and then
// falls through to a normal recheck. Otherwise the device is looked up when an error asked for it
// or it is not connected; a connected device without a recheck is left alone.
void DeviceRaw::poll() {
    if (phase_ == Restarting && !recheck_) {
        if (state_.load() != 3)
            VX_ASSERT_FAILED("a restarting device was connected");
        if (clock_.ticksToMilliseconds(clock_.now() - settleTicks_) < SettleMs) {
            if (connect())
                VX_LOG(sys::Logger::Debug) << name_ << " connected again after the restart";
            // Nothing is announced while settling: state_ is still 3, as the listeners know it.
            return;
        }
        VX_LOG(sys::Logger::Warn) << name_ << " did not come back within " << SettleMs << " ms";
        recheck_ = true;
        phase_ = Running;
    }
    if (recheck_ || state_.load() < 3) {
        if (nazoManager_.isPresent(name_)) {
            AdapterInfo info;
            try {
                // If the description fails, info stays empty, and its empty address makes the
                // device count as free below.
                info = nazoManager_.describeDevice(name_);
            } catch (const sys::Exception&) {
                VX_LOG(sys::Logger::Debug)
                    << "no description of " << name_ << ": " << sys::describeCurrentException();
            }
            {
                // A lock of its own, so that getAdapterInfo() does not wait for the device lock,
                // which is held here through slow device work.
                std::lock_guard guard(infoLock_);
                adapterInfo_ = info;
            }
            // An address means that a client holds the device. This pass does not connect then;
            // only requestOpen() tries from state 1.
            if (!info.address.empty()) {
                setState(1);
            } else {
                // On a recheck this lowers state_ from 3 to 2 for a moment. If connect() succeeds
                // it is 3 again before announceStateChange() compares, and the viewer stays
                // attached; if not, the viewer is told of a disconnection.
                setState(2);
                if (wanted_ && connect())
                    setState(3);
            }
            finishRecheck();
        } else {
            if (facade_) {
                VX_LOG(sys::Logger::Debug) << name_ << " is gone; its facade is closed";
                dropFacade();
            }
            setState(0);
        }
    }
    announceStateChange();
}

// After a repair within one tick the announced state is still 3, so announceStateChange() sends
// nothing. The new facade starts out filled with black, hence the refresh from here.
void DeviceRaw::finishRecheck() {
    if (recheck_ && state_.load() == 3) {
        VX_LOG(sys::Logger::Info) << name_ << " is connected again after a recheck";
        kickRender();
    }
    recheck_ = false;
}

void DeviceRaw::checkMonitor() {
    if (!connected())
        return;
    try {
        const MonitorProbe probe = facade_->probeMonitor();
        const MonitorStatus next{probe.ok, probe.present, probe.value};
        // Checksums are compared only when the new one is valid: with an invalid checksum, a
        // change from 17 to 42 alone is not a change of monitor.
        if (next.isConnected == monitorStatus_.isConnected &&
            next.isValidChecksum == monitorStatus_.isValidChecksum &&
            (next.isValidChecksum == 0 || next.checksum == monitorStatus_.checksum))
            return;
        VX_LOG(sys::Logger::Info) << name_ << ": " << monitorStatusText(monitorStatus_) << " -> "
                                  << monitorStatusText(next);
        monitorStatus_ = next;
        EdidBuffer edid;
        // Past this test a monitor that is connected but whose EDID cannot be read is treated like
        // one that has gone.
        if (next.isConnected && facade_->readEdid(edid)) {
            const sys::MonitorSpec spec = monitorSpecOf(edid);
            if (monitorChanged(spec)) {
                viewer::nazo::NazoControlEvent event;
                event.kind = viewer::nazo::NazoControlEvent::MonitorChange;
                sys::EventTemplate<viewer::nazo::NazoControlEvent>::Source::notify(event);
                // The remembered monitor is replaced only by a different valid one. It is kept
                // when the monitor goes, so the same monitor coming back is not announced as a
                // change.
                monitor_ = spec;
                send(MonitorChangedMessage);
            }
            return;
        }
        send(MonitorGoneMessage);
    } catch (const sys::Exception&) {
        const std::string text = sys::describeCurrentException();
        VX_LOG(sys::Logger::Error) << "monitor check of " << name_ << " failed: " << text;
        onDeviceError(text);
    }
}

// An unreadable identity never counts as a change, while the first valid one after an invalid one
// does.
bool DeviceRaw::monitorChanged(const sys::MonitorSpec& next) const {
    if (!next.isValid())
        return false;
    return !monitor_.isValid() || next.manufacturer != monitor_.manufacturer ||
           next.product != monitor_.product || next.year != monitor_.year ||
           next.week != monitor_.week || next.serial != monitor_.serial ||
           next.serialText != monitor_.serialText;
}

// Lock held, so handlers run under the device lock. announcedState_ is updated last because
// announceState() needs the old value: 3 to 2 is told as a disconnection, 0 to 2 is told to
// nobody.
void DeviceRaw::announceStateChange() {
    const std::int32_t state = state_.load();
    if (state == announcedState_)
        return;
    announceState(state);
    if (state == 3)
        RenderControlSource::notify(RenderControlEvent{});
    announcedState_ = state;
}

void DeviceRaw::announceState(std::int32_t state) {
    viewer::nazo::NazoControlEvent event;
    // A connected device that drops back to busy or free has lost its facade: its viewer must
    // detach as from a disconnection, and attaches again at the next "MonitorConnected".
    if (state == 0 || ((state == 1 || state == 2) && announcedState_ == 3))
        event.kind = viewer::nazo::NazoControlEvent::NazoDisconnected;
    else if (state == 3)
        event.kind = viewer::nazo::NazoControlEvent::MonitorConnected;
    else
        return;
    sys::EventTemplate<viewer::nazo::NazoControlEvent>::Source::notify(event);
}

// state_ must be 3 before this is called, so callers that connect set the state first.
void DeviceRaw::kickRender() {
    VX_LOG(sys::Logger::Debug) << name_ << " renders again";
    if (state_.load() != 3) {
        VX_ASSERT_FAILED("a device renders only while connected");
        return;
    }
    RenderControlSource::notify(RenderControlEvent{});
}

// Only records the state; listeners hear of it from announceStateChange(), which lets one poll
// pass through several states unseen.
void DeviceRaw::setState(std::int32_t state) {
    VX_LOG(sys::Logger::Debug) << name_ << ": announced " << deviceStateText(announcedState_)
                               << ", was " << deviceStateText(state_.load()) << ", now "
                               << deviceStateText(state);
    state_ = state;
}

// Lock held. Repairs nothing itself, since it may run on a drawing thread: the next poll() looks
// the device up and reconnects it. Further errors before that are only logged.
void DeviceRaw::onDeviceError(const std::string& text) {
    // Calls that reach a board which has just left fail until its removal arrives here: no fault.
    const bool removed = facade_ && facade_->closedByRemoval();
    VX_LOG(removed ? sys::Logger::Debug : sys::Logger::Warn) << name_ << ": " << text;
    if (!recheck_) {
        recheck_ = true;
        phase_ = Running;
    }
}

// Runs under the event source's lock: the device lock is not taken here, since events are raised
// with the device lock held, which would take the two in the other order.
void DeviceRaw::firstHandlerAdded() {
    const std::int32_t state = state_.load();
    if (state == 0 || state == 3)
        announceState(state);
}

// Gives the number taken from the latest facade, even if that facade has gone. Asking counts as
// wanting the device, hence the cast in a const method.
std::uint32_t DeviceRaw::getProductId() const {
    sys::ScopedLock guard(lock_);
    const_cast<DeviceRaw*>(this)->wantOpen();
    return productId_;
}

// The description the last poll of the device-manager thread fetched: the Nazo manager is not
// called from the viewer's threads.
AdapterInfo DeviceRaw::getAdapterInfo() const {
    std::lock_guard guard(infoLock_);
    return adapterInfo_;
}

// On false the caller's edid is untouched. Only lengths from 128 to 1024 are accepted.
bool DeviceRaw::readEdid(sys::Edid& edid) {
    sys::ScopedLock guard(lock_);
    wantOpen();
    EdidBuffer buffer;
    bool read = false;
    guarded([&](Nazo& facade) { read = facade.readEdid(buffer); });
    if (!read || buffer.length < 128 || buffer.length > 1024)
        return false;
    edid = sys::Edid(buffer.bytes, static_cast<std::size_t>(buffer.length));
    return true;
}

// Takes no lock for the whole: readEdid() and each mode question lock for themselves. Without a
// usable EDID the rules still run, on an empty base list.
void DeviceRaw::getTimingLists(viewer::nazo::TimingLists& lists) {
    sys::Edid edid;
    readEdid(edid);
    const sys::MonitorSpecExtractorFromEDID extractor(edid);
    const sys::VideoTimings base = extractor.isValid() ? extractor.timings() : sys::VideoTimings{};
    lists.offered = rules_->filter(extractor, base);
    lists.additional = rules_->generate(extractor, base);
}

sys::VideoMode DeviceRaw::getCurrentMode() const {
    sys::ScopedLock guard(lock_);
    return currentMode_;
}

bool DeviceRaw::isModeSupported(const sys::VideoMode& mode) const {
    sys::ScopedLock guard(lock_);
    auto& self = *const_cast<DeviceRaw*>(this);
    self.wantOpen();
    bool supported = false;
    // If the device cannot answer, only the current mode passes. With 1920x1080 at 24 bits
    // remembered, the same timing at 32 bits is refused until the device is connected.
    if (self.guarded([&](Nazo& facade) { supported = facade.isModeSupported(mode); }))
        return supported;
    return static_cast<const sys::VideoTiming&>(mode) ==
               static_cast<const sys::VideoTiming&>(currentMode_) &&
           mode.bitsPerPixel == currentMode_.bitsPerPixel;
}

// Applied at once while connected, and pushed into the next facade otherwise; the mode never
// opens the device, so that blanking a screen that is going away does not bring it back.
void DeviceRaw::setBlankingMode(viewer::nazo::nazotypes::BlankingMode::Enum mode) {
    sys::ScopedLock guard(lock_);
    guarded([&](Nazo& facade) { facade.setBlankingMode(static_cast<BlankingMode>(mode)); });
    // Remembered whether or not the device took it; initialiseFacade() pushes it into the next
    // facade.
    blankingMode_ = mode;
    syncDrawing(true, true);
}

void DeviceRaw::setMode(const sys::VideoMode& mode, bool) {
    sys::ScopedLock guard(lock_);
    // Not connected: the mode is kept for chooseMode() to try first at the next connection, and
    // the device is asked for.
    if (state_.load() != 3) {
        currentMode_ = mode;
        wantOpen();
    }
    if (!connected())
        return;
    try {
        if (!facade_->isModeSupported(mode)) {
            VX_LOG(sys::Logger::Warn) << name_ << " does not support the mode " << mode;
            return;
        }
        VX_LOG(sys::Logger::Debug) << name_ << " sets the mode " << mode;
        facade_->setMode(mode);
        // Read back, since the mode the device reports is the one the screen size and the next
        // connection must follow. The pages are fitted again because the new mode may have fewer.
        currentMode_ = facade_->getMode();
        applyPages();
        kickRender();
    } catch (const sys::Exception&) {
        const std::string text = sys::describeCurrentException();
        VX_LOG(sys::Logger::Debug) << "mode change of " << name_ << " failed: " << text;
        onDeviceError(text);
    }
}

void DeviceRaw::setRenderFlag(bool videoContent) {
    sys::ScopedLock guard(lock_);
    if (connected()) {
        VX_LOG(sys::Logger::Info) << name_ << " render flag " << videoContent;
        guarded([&](Nazo& facade) { facade.setLineCopy(videoContent ? 1 : 0); });
    }
    // Kept even if the call failed, so that the next facade starts with the same line-copy
    // setting.
    renderFlag_ = videoContent;
}

// poll() comes first, so the monitor is probed on the facade that this tick settled on. A stopped
// device is skipped entirely; otherwise poll() could reopen what stop() closed.
void DeviceRaw::service() {
    sys::ScopedLock guard(lock_);
    if (phase_ == Stopped)
        return;
    poll();
    checkMonitor();
}

void DeviceRaw::stop() {
    sys::ScopedLock guard(lock_);
    VX_LOG(sys::Logger::Debug) << name_ << " stops";
    phase_ = Stopped;
    // state_ is left as it was: start() reads a remaining 3 as "was connected before the stop",
    // and listeners hear of no disconnection.
    dropFacade();
}

void DeviceRaw::start() {
    sys::ScopedLock guard(lock_);
    VX_LOG(sys::Logger::Debug) << name_ << " starts";
    // The phase is still Stopped during this attempt, so initialiseFacade() neither probes the
    // monitor nor ends a restart.
    const bool opened = connect();
    if (state_.load() == 3) {
        // Connected before the stop: the next ticks reconnect until the device settles.
        settleTicks_ = clock_.now();
        // Set even if the device opened at once: the next tick's poll() replaces the facade, and
        // that success moves the phase to Running.
        phase_ = Restarting;
        if (opened)
            kickRender();
    } else {
        phase_ = Running;
    }
}

// Runs on the device-manager thread, where connecting is allowed. Clearing reconnectAsked_ lets
// wantOpen() post again if this attempt fails. Unlike poll(), it also tries a busy device, and it
// announces the result without waiting for the next tick.
void DeviceRaw::requestOpen() {
    sys::ScopedLock guard(lock_);
    wanted_ = true;
    reconnectAsked_ = false;
    const std::int32_t state = state_.load();
    if (phase_ == Running && (state == 1 || state == 2) && connect()) {
        setState(3);
        announceStateChange();
    }
}

void DeviceRaw::onRemoved() {
    sys::ScopedLock guard(lock_);
    VX_LOG(sys::Logger::Debug) << name_ << " was removed";
    // Ends a stop or restart in progress, so that later ticks look for the device again. wanted_
    // is kept, and a device that returns free is connected without a new request.
    phase_ = Running;
    dropFacade();
    setState(0);
    announceStateChange();
}

} // namespace vx::nazo
