/*
 * Checks a legacy display device against in-memory doubles. DeviceWorld ties the device to a
 * manager double, a message queue, an event log and a counter of reconnect requests; a test edits
 * the manager's entry or its log, calls the device, then compares the state number, the opens and
 * the recorded calls. The state reads 0 for absent, 1 for held by another client, 2 for free but
 * closed and 3 for connected. Calls from drawing code only raise the counter, and runReconnects()
 * or service() then plays the device-manager thread's part.
 */
#include "core/manager/legacy/DeviceRaw.h"
#include "core/dez/update/UpdateEngine.h"
#include "core/manager/legacy/Da2VadedaManager.h"
#include "core/manager/legacy/tests/FirstGenDoubles.h"
#include "core/manager/legacy/tests/ManualTicks.h"
#include "core/manager/legacy/tests/NotificationLog.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vx::nazo {

// The state number alone is not enough for the restart test: a stop leaves it at 3 although the
// facade is gone, and the restart phase does not show in it.
struct DeviceRawTestAccess {
    static std::int32_t phase(const DeviceRaw& object) { return object.phase(); }
    static bool hasFacade(const DeviceRaw& object) { return object.hasFacade(); }
};

} // namespace vx::nazo

using namespace vx;
using namespace vx::nazo;
using namespace vx::nazo::test;
using ControlEvent = viewer::nazo::NazoControlEvent;

namespace device_raw_test {

struct EventLog : NotificationLog,
                  sys::EventTemplate<ControlEvent>::Handler,
                  sys::EventTemplate<RenderControlEvent>::Handler {
    using NotificationLog::handle;
    // The overloads below would hide the handle() inherited from NotificationLog, hence the
    // using-declaration above.
    void handle(const sys::EventTemplate<ControlEvent>::Source*,
                const ControlEvent& event) override {
        controls.push_back(event.kind);
    }
    void handle(const sys::EventTemplate<RenderControlEvent>::Source*,
                const RenderControlEvent& event) override {
        renders.push_back(event.kind);
    }
    std::vector<std::int32_t> controls;
    std::vector<std::int32_t> renders;
};

// The device is handed the clock, the manager, the queue and a lambda over the counter; declared
// after them, it is destroyed before them.
struct DeviceWorld {
    explicit DeviceWorld(FacadeNazoManager::Known known = {}) {
        // The entry must stand before the device is built: the state read right after construction
        // already depends on it, 1 with a client and 2 without.
        manager.devices["USB_0120-FG1"] = known;
        device = std::make_unique<DeviceRaw>("USB_0120-FG1", manager, &messages, clock,
                                             [this] { ++reconnects; });
        // Each call names its base because the device is a source of two event kinds. Anything
        // notified inside the constructor is not logged.
        device->sys::EventTemplate<ControlEvent>::Source::addHandler(&events);
        device->RenderControlSource::addHandler(&events);
    }
    ~DeviceWorld() { unsubscribe(); }
    void unsubscribe() {
        // The destructor calls this too, possibly after a test has already unsubscribed or freed
        // the device.
        if (!device || subscribed == false)
            return;
        subscribed = false;
        device->sys::EventTemplate<ControlEvent>::Source::removeHandler(&events);
        device->RenderControlSource::removeHandler(&events);
    }
    FacadeNazoManager::Known& known() { return manager.devices["USB_0120-FG1"]; }
    // What the device-manager thread does with the posted requests.
    void runReconnects() {
        // The count drops only after requestOpen() returns, so a request posted during that call
        // is run as well.
        for (; reconnects > 0; --reconnects)
            device->requestOpen();
    }

    ManualTicks clock;
    FacadeNazoManager manager;
    sys::MessageQueue messages;
    EventLog events;
    int reconnects = 0;
    std::unique_ptr<DeviceRaw> device;
    bool subscribed = true;
};

// A monitor with one detailed timing, 1024x768 at 60 Hz, as its preferred mode; the serial
// tells two monitors apart.
std::vector<std::uint8_t> monitorEdid(std::uint8_t serial) {
    std::vector<std::uint8_t> e(128, 0);
    const std::uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::copy(header, header + 8, e.begin());
    e[8] = 0x5B; // "VXT"
    e[9] = 0x14;
    e[10] = 0x34;
    e[11] = 0x12;
    e[12] = serial;
    e[16] = 23;
    e[17] = 25;
    e[18] = 1;
    e[19] = 3;
    e[20] = 0x80;
    e[24] = 0x0A;
    const std::uint8_t timing[18] = {0x64, 0x19, 0x00, 0x40, 0x41, 0x00, 0x26, 0x30, 24,
                                     136,  0x36, 0,    0,    0,    0,    0,    0,    0x1E};
    std::copy(timing, timing + 18, e.begin() + 54);
    // The 128 bytes of an EDID block must add up to 0 modulo 256, and the last byte makes up the
    // difference: a sum of 0x30 gives 0xD0, and a sum of 0 gives 0x100, which the cast turns into
    // 0.
    std::uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = static_cast<std::uint8_t>(sum + e[static_cast<std::size_t>(i)]);
    e[127] = static_cast<std::uint8_t>(0x100 - sum);
    return e;
}

// A viewer whose placement call can be held on the engine thread, as the window of an adapter
// that stopped reading holds it; the engine then carries out nothing else meanwhile.
class HeldViewer : public dez::update::ICanvasViewer {
public:
    // A placement that arrives before hold() copies false into entered_ and passes straight
    // through. One that arrives after it sets entered_, wakes the test and then waits; the wait
    // gives up lock_, without which neither waitUntilEntered() nor release() could go on.
    bool setPlacement(const dez::update::CanvasPlacement&) override {
        std::unique_lock guard(lock_);
        entered_ = held_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return !held_; });
        return true;
    }
    bool addSurface(std::uint8_t, const sys::Surface*) override { return true; }
    bool removeSurface(std::uint8_t) override { return true; }
    bool setCanvasState(const sys::CompositionMap&) override { return true; }
    bool render(std::uint32_t, const sys::DamageMap&, const dez::update::FrameInfo&) override {
        return false;
    }
    bool signalIdle() override { return true; }
    bool deliverMessage(const dez::update::CanvasMessage&) override { return true; }

    void hold() {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    bool waitUntilEntered() {
        std::unique_lock guard(lock_);
        // The predicate also covers a call that entered before this wait began; after ten seconds
        // without one the result is false.
        return changed_.wait_for(guard, std::chrono::seconds(10), [this] { return entered_; });
    }
    void release() {
        std::lock_guard guard(lock_);
        held_ = false;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    bool entered_ = false;
};

} // namespace device_raw_test

using namespace device_raw_test;

TEST(DeviceRaw, AFreeDeviceStaysClosedUntilSomebodyAsksThenAnnouncesItself) {
    DeviceWorld world;
    EXPECT_EQ(world.device->getState(), 2);
    EXPECT_FALSE(DeviceRawTestAccess::hasFacade(*world.device));
    EXPECT_EQ(world.events.controls, (std::vector<std::int32_t>{}));
    EXPECT_EQ(world.manager.opens, 0);

    world.device->syncDrawing(false, true);
    EXPECT_EQ(world.manager.opens, 0) << "flushing never opens";
    // Nothing can carry this out while the device is closed. The "blank 1" expected after the
    // connect must come from the stored value, since a connect without it records "blank 0".
    world.device->setBlankingMode(viewer::nazo::nazotypes::BlankingMode::Black);
    EXPECT_EQ(world.manager.opens, 0) << "blanking never opens";

    world.device->fillRect({0, 0, 10, 10}, 0xFF0000);
    EXPECT_EQ(world.manager.opens, 0) << "drawing only asks the device manager's thread";
    EXPECT_EQ(world.reconnects, 1);
    world.runReconnects();
    EXPECT_EQ(world.device->getState(), 3);
    EXPECT_EQ(world.events.controls, (std::vector<std::int32_t>{ControlEvent::MonitorConnected}));
    EXPECT_FALSE(world.events.renders.empty());
    EXPECT_TRUE(world.manager.log->count("fill"));
    EXPECT_TRUE(world.manager.log->count("blank 1")) << "the stored blanking reaches the facade";
    EXPECT_EQ(world.device->getProductId(), 0x01000120u);
    EXPECT_EQ(world.reconnects, 0) << "a connected device asks for nothing";

    // The handlers go first, because unsubscribe() does nothing once the pointer is empty.
    world.unsubscribe();
    world.device.reset();
    EXPECT_EQ(world.manager.closed, (std::vector<std::string>{"USB_0120-FG1"}));
}

TEST(DeviceRaw, ADeviceAnotherClientHoldsIsBusyButStillOpensOnRequest) {
    DeviceWorld world({true, "10.0.0.9", true});
    EXPECT_EQ(world.device->getState(), 1);
    world.device->requestOpen();
    EXPECT_EQ(world.device->getState(), 3);
    // With the client gone, a poll of the manager would have reason to report 2.
    world.known().client.clear();
    world.device->service();
    EXPECT_EQ(world.device->getState(), 3) << "a connected device is not polled for its holder";
}

TEST(DeviceRaw, ReconnectAttemptsAreSpacedFiveHundredMillisecondsWithoutWaiting) {
    // The attempts fall at 0, at 120 + 380 = 500 and at 1000; the calls at 120 are turned away.
    DeviceWorld world({true, "", false});
    world.device->requestOpen();
    EXPECT_EQ(world.manager.opens, 1);
    EXPECT_EQ(world.device->getState(), 2);
    world.clock.advance(120);
    world.device->requestOpen();
    world.device->service();
    EXPECT_EQ(world.manager.opens, 1) << "too early: left to a later tick";
    EXPECT_EQ(world.clock.now(), 120) << "nobody sleeps for the rest";
    world.clock.advance(DeviceRaw::ReconnectSpacingMs - 120);
    // No new request is made here: the earlier wish still stands, and service() takes it up once
    // the spacing has passed.
    world.device->service();
    EXPECT_EQ(world.manager.opens, 2) << "the next tick after 500 ms tries again";
    world.clock.advance(DeviceRaw::ReconnectSpacingMs);
    world.known().opens = true;
    world.device->requestOpen();
    EXPECT_EQ(world.device->getState(), 3);
}

// The device-manager thread and the drawing threads must never wait on one failing device: a call
// from outside that thread neither opens nor sleeps, and asks for one reconnect at a time.
TEST(DeviceRaw, CallsOnAFailingDeviceReturnAtOnceAndAskTheDeviceManagerThread) {
    DeviceWorld world({true, "", false});
    world.device->requestOpen();
    ASSERT_EQ(world.manager.opens, 1);
    world.device->fillRect({0, 0, 4, 4}, 0);
    world.device->copyRect({0, 0, 4, 4}, {0, 0}, 0);
    std::vector<std::uint8_t> bytes(4);
    EXPECT_FALSE(world.device->readI2c(0x50, bytes));
    EXPECT_TRUE(world.device->isModeSupported(world.device->getCurrentMode()));
    EXPECT_EQ(world.clock.now(), 0);
    EXPECT_EQ(world.manager.opens, 1);
    EXPECT_EQ(world.reconnects, 1) << "one request stands until the thread has run it";
    // The spacing must pass first: run at 0, requestOpen() would be turned away as too early and
    // the single request used up without an open.
    world.clock.advance(DeviceRaw::ReconnectSpacingMs);
    world.known().opens = true;
    world.runReconnects();
    EXPECT_EQ(world.device->getState(), 3);
    EXPECT_EQ(world.manager.opens, 2);
}

// A connected device that loses its facade and cannot open it again is no longer drawable: its
// viewer hears a disconnection, and a connection again once it opens.
TEST(DeviceRaw, ADropFromConnectedToFreeReachesTheViewer) {
    DeviceWorld world;
    world.device->requestOpen();
    ASSERT_EQ(world.events.controls, (std::vector<std::int32_t>{ControlEvent::MonitorConnected}));
    // Both switches are needed. The failed draw makes the next tick reconnect, and the refused
    // open keeps that from succeeding; otherwise the tick would end in state 3 again.
    world.known().opens = false;
    world.manager.log->failDrawing = true;
    std::vector<std::uint16_t> pixels(16, 0);
    const auto surface =
        sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), 8, 4, 4,
                           sys::FourCC("NM16"), sys::geometry::Transform::identity());
    world.device->drawSurface({0, 0, 4, 4}, *surface, 255);
    world.device->service();
    EXPECT_EQ(world.device->getState(), 2);
    EXPECT_EQ(world.events.controls, (std::vector<std::int32_t>{ControlEvent::MonitorConnected,
                                                                ControlEvent::NazoDisconnected}));
    world.known().opens = true;
    // The failed reopen starts the spacing anew, and once it has passed service() connects without
    // a new request.
    world.clock.advance(DeviceRaw::ReconnectSpacingMs);
    world.device->service();
    EXPECT_EQ(world.events.controls.back(), ControlEvent::MonitorConnected);
}

TEST(DeviceRaw, ARestartSettlesForTenSecondsBeforeARecheck) {
    DeviceWorld world;
    world.device->requestOpen();
    ASSERT_EQ(world.device->getState(), 3);
    world.device->stop();
    EXPECT_FALSE(DeviceRawTestAccess::hasFacade(*world.device));
    EXPECT_EQ(world.device->getState(), 3) << "a stop keeps the state";
    world.device->service();
    EXPECT_EQ(world.manager.opens, 1) << "a stopped device is not serviced";

    // Opening is refused so that no good connect ends the phase early.
    world.known().opens = false;
    world.device->start();
    EXPECT_EQ(DeviceRawTestAccess::phase(*world.device), DeviceRaw::Restarting);
    // Stops 600 ms short of the settling time, or after ten ticks if the clock does not get that
    // far.
    for (int tick = 0; tick < 10 && world.clock.now() < DeviceRaw::SettleMs - 600; ++tick)
        world.device->service();
    EXPECT_EQ(DeviceRawTestAccess::phase(*world.device), DeviceRaw::Restarting);
    // A full settling time on top of whatever the loop used is past the end in any case.
    world.clock.advance(DeviceRaw::SettleMs);
    world.known().opens = true;
    world.device->service();
    EXPECT_EQ(DeviceRawTestAccess::phase(*world.device), DeviceRaw::Running);
    EXPECT_EQ(world.device->getState(), 3) << "the recheck found it free and connected it";

    world.device->stop();
    world.device->start();
    EXPECT_EQ(DeviceRawTestAccess::phase(*world.device), DeviceRaw::Restarting);
    world.device->service();
    EXPECT_EQ(DeviceRawTestAccess::phase(*world.device), DeviceRaw::Running)
        << "the first good connect ends it";
}

TEST(DeviceRaw, StoredPagesAreLimitedToTheTwoPagesAtTheNextConnect) {
    DeviceWorld world;
    EXPECT_EQ(world.device->getPageCount(), 2);
    // While the device is absent the page numbers are merely stored, so 5 reads back unchanged.
    world.known().present = false;
    world.device->service();
    world.device->showPage(5, 1);
    world.device->selectDrawPage(7);
    EXPECT_EQ(world.device->getShownPage(), 5);
    world.known().present = true;
    // This tick has to find the device present again, because a removed device refuses
    // requestOpen().
    world.device->service();
    world.device->requestOpen();
    // The pages are numbered 0 and 1, so the stored 5 and 7 both end at 1, and the facade is told
    // the limited number.
    EXPECT_EQ(world.device->getShownPage(), 1);
    EXPECT_EQ(world.device->getDrawPage(), 1);
    EXPECT_TRUE(world.manager.log->count("showPage 1"));
}

// The pixel cache goes on before anything is drawn, so that every later command is mirrored in it.
TEST(DeviceRaw, AConnectSwitchesThePixelCacheOnBeforeTheRest) {
    DeviceWorld world;
    world.device->requestOpen();
    // The whole list is compared, so an extra, missing or misplaced call fails. Only the mode
    // comes before the cache; a fill ahead of it would be missing from the cache.
    EXPECT_EQ(world.manager.log->calls,
              (std::vector<std::string>{"setMode", "cache on", "fill", "render 1", "blank 0",
                                        "showPage 0", "drawPage 0"}));
}

TEST(DeviceRaw, WithoutAModeTheMonitorsPreferredTimingIsSetAt24Bits) {
    DeviceWorld world;
    // The test sets no mode itself. Size and timing must come from this EDID, while the depth
    // cannot, since a detailed timing carries none; 24 is the device's own choice.
    world.manager.log->edid = monitorEdid(1);
    world.device->requestOpen();
    const sys::VideoMode mode = world.device->getCurrentMode();
    EXPECT_EQ(mode.horizontal.active, 1024);
    EXPECT_EQ(mode.vertical.active, 768);
    EXPECT_EQ(mode.bitsPerPixel, 24);
    EXPECT_EQ(world.manager.log->mode.bitsPerPixel, 24) << "the facade was given it";
}

TEST(DeviceRaw, MonitorSupervisionTellsAChangedMonitorAndAMissingOne) {
    DeviceWorld world;
    world.manager.log->edid = monitorEdid(1);
    world.device->requestOpen();
    // The connect has logged an event of its own; both lists are emptied so that the checks below
    // see supervision alone.
    world.messages.receiveAll();
    world.events.controls.clear();

    world.device->service();
    // The checksum goes to 8 while the EDID keeps serial 1, and nothing is reported. Further down
    // it goes to 9 together with serial 2, and both the event and the message follow. A new
    // checksum alone is not a new monitor.
    world.manager.log->probe = {1, 1, 8};
    world.device->service();
    EXPECT_TRUE(world.events.controls.empty()) << "a new checksum of the same monitor";
    EXPECT_TRUE(world.messages.receiveAll().empty());

    world.manager.log->probe = {1, 1, 9};
    world.manager.log->edid = monitorEdid(2);
    world.device->service();
    EXPECT_EQ(world.events.controls, (std::vector<std::int32_t>{ControlEvent::MonitorChange}));
    EXPECT_EQ(world.messages.receiveAll(),
              (std::vector<std::uint8_t>{DeviceRaw::MonitorChangedMessage}));

    world.manager.log->probe = {1, 0, 0};
    world.device->service();
    EXPECT_EQ(world.messages.receiveAll(),
              (std::vector<std::uint8_t>{DeviceRaw::MonitorGoneMessage}));
    EXPECT_EQ(world.device->getState(), 3) << "the adapter stays connected";
}

TEST(DeviceRaw, TheMediumsReleaseRequestBlanksTheScreen) {
    DeviceWorld world;
    world.device->requestOpen();
    ASSERT_TRUE(world.manager.releaseAsked);
    // The connect itself records a blank, so the log is emptied before the callback is called by
    // hand in the medium's place.
    world.manager.log->calls.clear();
    world.manager.releaseAsked(true);
    EXPECT_EQ(world.manager.log->calls, (std::vector<std::string>{"blank 1", "flush"}));
}

TEST(DeviceRaw, DdcCiGoesToTheMonitorBusAddresses) {
    DeviceWorld world;
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    world.device->requestOpen();
    EXPECT_TRUE(world.device->getDdcCiDisplayDevice().ddcCiWrite(buffer, 4));
    EXPECT_TRUE(world.device->getDdcCiDisplayDevice().ddcCiRead(buffer, 4));
    EXPECT_EQ(buffer[0], 0x5A);
    // I2C keeps the direction in the lowest bit of the address byte: 0x37 shifted left is 0x6E for
    // the write, and 0x6F with the bit set for the read.
    EXPECT_EQ(world.manager.log->i2cAddresses, (std::vector<std::uint16_t>{0x6E, 0x6F}));
}

TEST(DeviceRaw, AbsenceRemovalAndErrorsShowInTheState) {
    DeviceWorld world;
    EXPECT_EQ(world.device->getScreenSize(), (sys::geometry::RectL{0, 0, 0, 0}));
    world.device->requestOpen();
    EXPECT_EQ(world.device->getScreenSize(), (sys::geometry::RectL{0, 0, 640, 480}));
    // The manager's entry still has the device present, so only this call makes it absent, and the
    // service() below can find it again with nothing else changed.
    world.device->onRemoved();
    EXPECT_EQ(world.device->getState(), 0);
    EXPECT_EQ(world.events.controls.back(), ControlEvent::NazoDisconnected);
    EXPECT_FALSE(DeviceRawTestAccess::hasFacade(*world.device));

    world.device->requestOpen();
    EXPECT_EQ(world.device->getState(), 0) << "a removed device opens only once found again";
    world.device->service();
    ASSERT_EQ(world.device->getState(), 3) << "wanted and present: connected at the next tick";

    std::vector<std::uint16_t> pixels(16, 0);
    const auto surface =
        sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), 8, 4, 4,
                           sys::FourCC("NM16"), sys::geometry::Transform::identity());
    world.manager.log->failDrawing = true;
    EXPECT_NO_THROW(world.device->drawSurface({0, 0, 4, 4}, *surface, 255));
    // Drawing works again before the tick, so the state ends at 3 and only the extra open shows
    // that the error was remembered.
    world.manager.log->failDrawing = false;
    const int opensBefore = world.manager.opens;
    world.device->service();
    EXPECT_EQ(world.manager.opens, opensBefore + 1) << "the error made the next tick reconnect";
    EXPECT_EQ(world.device->getState(), 3);
}

// The viewer of a first-generation device gives up on a removal of its window that a stuck
// engine does not carry out in time, and lets the device go. The engine carries the removal out
// when it is free again: it must find nothing freed.
TEST(DeviceRaw, ADeviceFreedWhileAStuckEngineStillHoldsItsWindowIsNeverTouchedByTheEngine) {
    HeldViewer held;
    dez::update::UpdateEngine engine(nullptr, 300000);
    ASSERT_TRUE(engine.addViewer(&held, {}));
    {
        DeviceWorld world;
        world.device->requestOpen();
        dez::update::ICanvasViewer& window = world.device->getDeviceWindow();
        ASSERT_TRUE(engine.addViewer(&window, {0, 0, 8, 8, 0, 0, 8, 8, 0}));
        // The order matters: hold, then a move that sends the engine into setPlacement() and
        // cannot finish in time. Only after waitUntilEntered() is the engine known to be stuck, so
        // that the removal has to queue.
        held.hold();
        EXPECT_FALSE(engine.moveViewer(&held, {}));
        ASSERT_TRUE(held.waitUntilEntered());
        EXPECT_FALSE(engine.removeViewer(&window)) << "queued behind the held call";
    }
    // The device and its window are gone by now, while their removal is still queued. Releasing
    // the held call lets the engine run it, and removing the other viewer succeeds only if the
    // engine gets past it.
    held.release();
    EXPECT_TRUE(engine.removeViewer(&held)) << "the late removal ran and the engine went on";
}
