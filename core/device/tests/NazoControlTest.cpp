// The control of one head over a recording device: its states, the monitor access it forwards,
// blanking and modes, the viewer's events, and the canvas that keeps drawing across a device
// being detached and another attached.

#include "core/device/control/NazoControl.h"
#include "core/device/control/NazoControlFactory.h"
#include "core/device/device/NullDevice.h"
#include "core/device/tests/ShownPicture.h"
#include "core/device/tests/WindowDoubles.h"
#include "core/dez/device/CanvasViewerControl.h"
#include "core/encoder/tests/AssertScope.h"
#include "tools/nazosim/SampleEdid.h"
#include "tools/streamdecode/DecodedFrameStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace vx::nazo::vx3::device {

// The control keeps this event source private, and tests need it to see the requests for a
// refresh.
struct NazoControlTestAccess {
    // Where the control asks the head's device window for a fresh frame.
    static sys::EventTemplate<RenderControlEvent>::Source&
    renderControlSource(NazoControl& object) {
        return *object.renderControl_;
    }
};

namespace {

using ControlEvent = viewer::nazo::NazoControlEvent;
using test::kHeight;
using test::kWidth;

// Records the events of two sources in one object: what the control tells the viewer, and what it
// asks of the device window. The overloads are told apart by the source type, and the mutex lets
// events arrive on another thread than the test's.
class ControlEvents final : public sys::EventTemplate<ControlEvent>::Handler,
                            public sys::EventTemplate<RenderControlEvent>::Handler {
public:
    void handle(const sys::EventTemplate<ControlEvent>::Source*,
                const ControlEvent& event) override {
        std::lock_guard<std::mutex> hold(mutex);
        kinds.push_back(event.kind);
        last = event;
    }
    void handle(const sys::EventTemplate<RenderControlEvent>::Source*,
                const RenderControlEvent& event) override {
        std::lock_guard<std::mutex> hold(mutex);
        renderControls.push_back(event.kind);
    }
    // Hands over the kinds and empties the list, so each call reports only what came since the
    // previous one. The render requests and the last event are kept.
    std::vector<std::int32_t> take() {
        std::lock_guard<std::mutex> hold(mutex);
        return std::exchange(kinds, {});
    }

    std::mutex mutex;
    std::vector<std::int32_t> kinds;
    std::vector<std::int32_t> renderControls;
    ControlEvent last;
};

sys::Edid sample() {
    const std::vector<std::uint8_t> bytes = nazosim::sampleEdid(0);
    return sys::Edid(bytes.data(), bytes.size());
}

std::shared_ptr<test::PageDrawingDevice> makeDevice(bool monitor = true) {
    auto device = std::make_shared<test::PageDrawingDevice>();
    device->fakeHead.monitor = monitor;
    // Set even without a monitor, so an empty EDID read in that case comes from the control's
    // state and not from missing data.
    device->fakeHead.edid = sample();
    return device;
}

// A control made by the real factory over a recording device. The device is shared with the
// control, so a test can look at what reached it, or give up its own reference to see who else
// holds on.
struct ControlWorld {
    explicit ControlWorld(bool monitor = true) : device(makeDevice(monitor)) {
        info.name = "USB adapter";
        info.width = 1920;
        info.address = "10.0.0.7";
        info.extra = 0x1234;
        info.port = AdapterInfo::CurrentGeneration;
        owned =
            NazoControlFactoryImpl().create(NazoId("USB_fake", 0), nullptr, device,
                                            std::make_unique<CanvasViewerControlFactory>(), info);
        // The factory returns the interface; the concrete class is needed for the access to the
        // render requests.
        control = dynamic_cast<NazoControl*>(owned.get());
        // The recorder is added after creation, so events raised while the control was being made
        // do not appear in any test.
        control->sys::EventTemplate<ControlEvent>::Source::addHandler(&events);
        NazoControlTestAccess::renderControlSource(*control).addHandler(&events);
    }
    // The recorder is the last member and would be destroyed before the control, so it is taken
    // off both sources first and the control is destroyed explicitly.
    ~ControlWorld() {
        NazoControlTestAccess::renderControlSource(*control).removeHandler(&events);
        control->sys::EventTemplate<ControlEvent>::Source::removeHandler(&events);
        owned.reset();
    }

    // Index 0 is the head this control was made for; any other index stands for a neighbouring
    // head whose events it must ignore.
    void monitorEvent(std::int32_t kind, std::int32_t value, std::int32_t index = 0) {
        MonitorChangedEvent event;
        event.kind = kind;
        event.id = NazoId("USB_fake", index);
        event.value = value;
        device->raiseMonitor(event);
    }

    encoder::test::AssertScope asserts;
    AdapterInfo info;
    std::shared_ptr<test::PageDrawingDevice> device;
    std::unique_ptr<Vx3NazoControl> owned;
    NazoControl* control = nullptr;
    ControlEvents events;
};

// The canvas of the control, drawn as the update engine draws it.
struct Painter {
    explicit Painter(dez::update::ICanvasViewer& viewer) : canvas(viewer) {
        canvas.addHandler(&log);
        composition.reset({0, 0, kWidth, kHeight}, 0);
        // Placement, canvas state and surface are all given once here. Later frames send nothing
        // but damage, which is what lets the tests see whether the canvas remembers them when the
        // device behind it changes.
        EXPECT_TRUE(canvas.setPlacement(test::wholePlacement()));
        EXPECT_TRUE(canvas.setCanvasState(composition));
        EXPECT_TRUE(canvas.addSurface(0, surface.get()));
    }
    // The canvas outlives the painter, so the log has to be taken off before it is destroyed.
    ~Painter() { canvas.removeHandler(&log); }

    // The whole canvas, answered as done within the wait's bound.
    bool frame(std::uint32_t number) {
        damage.reset({0, 0, kWidth, kHeight}, {sys::DamageCell::Damaged, 0, 0});
        // A refused frame returns at once without waiting. The wait asks for this very number, so
        // a test must use a new number for each frame or an earlier answer would satisfy it.
        return canvas.render(number, damage, {}) &&
               log.waitFor(dez::update::canvasViewer::Event::FrameDone,
                           static_cast<std::int32_t>(number));
    }

    dez::update::ICanvasViewer& canvas;
    test::EventLog log;
    test::Picture picture;
    // Made from the picture while the members are initialised, so it has to stay declared after
    // it.
    std::unique_ptr<sys::Surface> surface = picture.surface();
    sys::CompositionMap composition;
    // Stays unchanged until the frame is answered.
    sys::DamageMap damage;
};

// Decodes everything the device's writer has recorded from the start into an empty store, as an
// adapter would, and returns the largest colour difference from the source picture. Callers accept
// up to 12 and do not expect equal colours.
int largestError(const test::PageDrawingDevice& device, const test::Picture& picture) {
    encoder::test::DecodedFrameStore adapter;
    adapter.applyAll(device.writer.blockBytes());
    return test::largestColourError(picture.words, kWidth, kHeight, adapter.picture());
}

TEST(NazoControl, StartsConnectedOnlyWhenTheMonitorIsAndAnswersNeutrallyOtherwise) {
    for (const bool monitor : {true, false}) {
        ControlWorld world(monitor);
        Vx3NazoControl& control = *world.owned;
        // State 3 is a connected monitor. Without one at creation the state is 0, and the calls
        // below answer with empty or zero values instead of failing.
        EXPECT_EQ(control.getState(), monitor ? 3 : 0) << monitor;
        sys::Edid edid;
        EXPECT_EQ(control.readEdid(edid), monitor) << monitor;
        EXPECT_EQ(edid.length(), monitor ? 128u : 0u) << monitor;
        EXPECT_EQ(control.isModeSupported(test::modeOf(kWidth, kHeight)), monitor) << monitor;
        EXPECT_EQ(control.getCurrentMode().bitsPerPixel, monitor ? 32 : 0) << monitor;
        viewer::nazo::TimingLists lists;
        control.getTimingLists(lists);
        EXPECT_EQ(lists.offered.size(), monitor ? 1u : 0u) << monitor;
        std::uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_EQ(control.getDdcCiDisplayDevice().ddcCiWrite(bytes, 4), monitor) << monitor;
        // Fixed at creation, whatever the state.
        EXPECT_EQ(control.getIdText(), "USB_fake^0");
        EXPECT_EQ(control.getAdapterExtra(), 0x1234u);
        EXPECT_EQ(control.getProductId(), 0x1234u);
        EXPECT_EQ(control.getAdapterInfo(), world.info);
        EXPECT_EQ(control.getHeadCount(), 1);
        EXPECT_FALSE(control.getFamilyFlag());
        EXPECT_EQ(control.getFirmwareVersion(), (sys::VersionTriple{3, 2, 1}));
    }
}

TEST(NazoControl, ForwardsMonitorAccessToTheHeadWhileConnected) {
    ControlWorld world;
    test::FakeHead& head = world.device->fakeHead;
    head.status = {4, 1};
    head.ddcReply = {0x6E, 0x51};
    viewer::nazo::IDdcCiDisplayDevice& ddc = world.owned->getDdcCiDisplayDevice();
    std::uint8_t request[3] = {0x51, 0x82, 0x01};
    EXPECT_TRUE(ddc.ddcCiWrite(request, 3));
    EXPECT_EQ(head.ddcWritten, (std::vector<std::uint8_t>{0x51, 0x82, 0x01}));
    std::uint8_t reply[1] = {};
    // The head's reply has two bytes: room for one is refused outright and not filled in part,
    // while room for eight succeeds.
    EXPECT_FALSE(ddc.ddcCiRead(reply, 1)) << "a reply larger than the room";
    std::uint8_t room[8] = {};
    EXPECT_TRUE(ddc.ddcCiRead(room, 8));
    EXPECT_EQ(room[1], 0x51);
    const viewer::nazo::ConnectorInfo info = world.owned->getConnectorInfo();
    EXPECT_EQ(info.kind, viewer::nazo::ConnectorInfo::HDMI);
    EXPECT_EQ(info.flag, 1);
    // A connector status the control has no kind for is answered as Unknown, not passed on as a
    // number.
    head.status = {9, 0};
    EXPECT_EQ(world.owned->getConnectorInfo().kind, viewer::nazo::ConnectorInfo::Unknown);
}

TEST(NazoControl, DeviceEventsOfItsHeadMoveTheStateAndReachTheViewer) {
    ControlWorld world;
    // The steps run on one control and build on each other, so their order matters. Value 1
    // detaches the monitor (state 3 to 4) and value 0 attaches it again. The second step sends 0
    // for head 1 while the state is 4: if the index were not checked, the state would go back to
    // 3.
    const struct {
        bool monitorEvent;
        std::int32_t kind;
        std::int32_t value;
        std::int32_t index;
        std::int32_t state;
        std::vector<std::int32_t> raised;
    } steps[] = {
        {true,
         MonitorChangedKind::AttachedOrDetached,
         1,
         0,
         4,
         {ControlEvent::MonitorDisconnected}},
        {true, MonitorChangedKind::AttachedOrDetached, 0, 1, 4, {}},
        {true, MonitorChangedKind::AttachedOrDetached, 2, 0, 4, {}},
        {true, MonitorChangedKind::AttachedOrDetached, 0, 0, 3, {ControlEvent::MonitorConnected}},
        {true, MonitorChangedKind::MonitorChanged, 0, 0, 3, {ControlEvent::MonitorChange}},
        {true, MonitorChangedKind::PixelClockChanged, 0, 0, 3, {ControlEvent::MonitorChange}},
        {true, 2, 0, 0, 3, {}},
        {false, 0, 0, 0, 3, {ControlEvent::StandbyButtonToggle}},
        {false, 0, 1, 0, 3, {}},
        {false, 0, 0, 1, 3, {}},
    };
    int step = 0;
    for (const auto& s : steps) {
        if (s.monitorEvent) {
            world.monitorEvent(s.kind, s.value, s.index);
        } else {
            // Only value 0 for the control's own head becomes a standby toggle; value 1 and head 1
            // raise nothing.
            world.device->raiseButton({NazoId("USB_fake", s.index), s.value});
        }
        EXPECT_EQ(world.owned->getState(), s.state) << step;
        // Taking the events empties the list, so an event raised in one step cannot satisfy the
        // next.
        EXPECT_EQ(world.events.take(), s.raised) << step;
        ++step;
    }
    // Only the connection asks the device window for a fresh frame.
    EXPECT_EQ(world.events.renderControls,
              (std::vector<std::int32_t>{RenderControlEvent::Refresh}));
}

TEST(NazoControl, BlankingModesReachTheHeadAndTheDevice) {
    using Blank = std::vector<std::pair<bool, int>>;
    // Each row lists the calls a mode makes, in order. Modes 2, 4 and 9 leave the head alone, and
    // mode 2 does not touch the eco mode either. Mode 7 depends on the device's answer to the eco
    // request: refused, the suspend condition goes from false to true and a suspend block of false
    // follows; accepted, only the first false is sent.
    const struct {
        std::int32_t mode;
        bool ecoAccepted;
        Blank head;
        std::vector<bool> eco;
        std::vector<bool> conditions;
        std::vector<bool> blocks;
    } cases[] = {
        {0, false, {{false, 0}}, {false}, {false, false}, {}},
        {1, false, {{true, 0}}, {false}, {false, false}, {}},
        {2, false, {}, {}, {false}, {}},
        {3, false, {{true, 2}}, {false}, {false, false}, {}},
        {4, false, {}, {false}, {false, false}, {}},
        {5, false, {{true, 1}}, {false}, {false, false}, {}},
        {6, false, {{true, 3}}, {true}, {false, false}, {}},
        {7, false, {{true, 3}}, {true}, {false, true}, {false}},
        {7, true, {{true, 3}}, {true}, {false}, {}},
        {9, false, {}, {false}, {false, false}, {}},
    };
    for (const auto& c : cases) {
        // A fresh control and device for each row, so the recorded lists hold the calls of that
        // mode alone.
        ControlWorld world;
        world.device->ecoAccepted = c.ecoAccepted;
        world.owned->setBlankingMode(static_cast<NazoControl::BlankingMode>(c.mode));
        EXPECT_EQ(world.device->fakeHead.blanking, c.head) << c.mode;
        EXPECT_EQ(world.device->ecoModes, c.eco) << c.mode;
        EXPECT_EQ(world.device->suspendConditions, c.conditions) << c.mode;
        EXPECT_EQ(world.device->suspendBlocks, c.blocks) << c.mode;
    }
    // Without a connected monitor the mode is only remembered.
    ControlWorld dark(false);
    dark.owned->setBlankingMode(NazoControl::BlankingMode::PowerOff);
    EXPECT_TRUE(dark.device->fakeHead.blanking.empty());
    EXPECT_TRUE(dark.device->suspendConditions.empty());
}

// The head takes the requested mode but its output ends up with another one. The mode is set on
// the head in both rounds; the report flag decides only whether the viewer hears of the
// restriction.
TEST(NazoControl, SetModeReportsARestrictedOutputWithTheMonitorsName) {
    for (const bool report : {true, false}) {
        ControlWorld world;
        test::FakeHead& head = world.device->fakeHead;
        head.restricted = true;
        // Differs from the 800 x 600 requested below, which is what makes the restriction visible.
        head.outputMode = test::modeOf(1024, 768);
        sys::Edid edid;
        ASSERT_TRUE(world.owned->readEdid(edid));
        world.owned->setMode(test::modeOf(800, 600, 24), report);
        ASSERT_EQ(head.modesSet.size(), 1u);
        EXPECT_EQ(head.modesSet[0].horizontal.active, 800);
        // Suspend blocked for the mode change, then given back its previous value.
        EXPECT_EQ(world.device->suspendBlocks, (std::vector<bool>{true, false}));
        const std::vector<std::int32_t> raised = world.events.take();
        if (!report) {
            EXPECT_TRUE(raised.empty());
            continue;
        }
        EXPECT_EQ(raised, (std::vector<std::int32_t>{ControlEvent::MonitorModeRestricted}));
        // The event carries the mode that was asked for, 800 x 600 at 24 bits, and not the 1024 x
        // 768 of the output.
        EXPECT_EQ(world.events.last.mode[0], 800);
        EXPECT_EQ(world.events.last.mode[1], 600);
        EXPECT_EQ(world.events.last.mode[2], 24);
        EXPECT_EQ(world.events.last.text, "Nazosim");
    }
}

// The update engine holds a control's canvas viewer from its addition until it has let it go,
// which can come after the device code destroyed the control (a removal that waited for a busy
// engine). The viewer lives until then; the engine's last calls reach it, not freed memory.
TEST(NazoControl, ItsCanvasViewerLivesUntilTheUpdateEngineHasLetItGo) {
    // Held by pointer so that the control can be destroyed in the middle of the test while the
    // viewer reference is still in use.
    auto world = std::make_unique<ControlWorld>();
    dez::update::ICanvasViewer& viewer = world->owned->getDeviceWindow();
    test::EventLog engineEvents;
    viewer.addHandler(&engineEvents);
    std::thread engine([&] {
        // The delay gives the destruction below time to begin while the engine's handler is still
        // registered.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The engine's removal, as UpdateEngineLogic and its thread make it.
        viewer.setPlacement({});
        viewer.removeSurface(0);
        viewer.removeHandler(&engineEvents);
    });
    world.reset();
    // The thread uses the viewer and the event log by reference, so it must end before they go out
    // of scope.
    engine.join();
}

TEST(NazoControl, AFrameOfTheCanvasReachesTheAdapterAsThePicture) {
    ControlWorld world;
    Painter painter(world.owned->getDeviceWindow());
    ASSERT_TRUE(painter.frame(1));
    EXPECT_LE(largestError(*world.device, painter.picture), 12);
    EXPECT_EQ(world.asserts.count(), 0u);
}

// A device window gives up on a dispatcher stuck in the adapter's writer after its bounds; the
// device manager then lets the device go. The stuck render goes on when the writer moves again,
// so it must still find the device it draws through, which goes only once the dispatcher has let
// go of it.
TEST(NazoControl, ADispatcherGivenUpOnKeepsItsDeviceUntilItsRenderReturns) {
    ControlWorld world;
    Painter painter(world.owned->getDeviceWindow());
    ASSERT_TRUE(painter.frame(1));
    // A reference of its own to the gate, because the test gives up the device below and still has
    // to open the gate afterwards.
    const std::shared_ptr<test::WriteGate> gate = world.device->gate;
    gate->close();
    painter.damage.reset({0, 0, kWidth, kHeight}, {sys::DamageCell::Damaged, 0, 0});
    // Rendered directly and not through frame(), which would wait for an answer that cannot come
    // while the writer is held.
    ASSERT_TRUE(painter.canvas.render(2, painter.damage, {}));
    // Detaching has to wait until the render is really stuck in the writer; otherwise the
    // dispatcher might finish first and nothing would be given up on.
    ASSERT_TRUE(gate->waitFor(gate->held));
    world.control->lock();
    world.control->detachDevice();
    world.control->unlock();
    // A weak reference watches the device without keeping it alive. Once the test's own reference
    // is gone, whatever still holds the device is the code under test.
    const std::weak_ptr<test::PageDrawingDevice> device = world.device;
    world.device.reset();
    gate->open();
    ASSERT_TRUE(gate->waitFor(gate->passed));
    const auto start = std::chrono::steady_clock::now();
    // The last owner lets go on another thread at a time the test cannot know, so the end is
    // polled for, with a limit of 20 seconds.
    while (!device.expired() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(device.expired());
}

TEST(NazoControl, DrawsThroughTheNullDevicesPipelinesOfBothKinds) {
    for (const char* name : {"USB_null", "USB_null#ff"}) {
        encoder::test::AssertScope asserts;
        auto device = std::make_shared<NullDevice>(name);
        auto control = NazoControlFactoryImpl().create(
            NazoId(name, 0), nullptr, device, std::make_unique<CanvasViewerControlFactory>(), {});
        EXPECT_EQ(control->getState(), 3) << name;
        {
            // The painter lives in an inner scope because its destructor still uses the canvas,
            // which has to happen before the control is destroyed.
            Painter painter(control->getDeviceWindow());
            EXPECT_TRUE(painter.frame(1)) << name;
            EXPECT_TRUE(painter.frame(2)) << name;
        }
        // Destroyed before the assertions are counted, so that any raised while taking the
        // pipeline down are included.
        control.reset();
        EXPECT_EQ(asserts.count(), 0u) << name;
    }
}

TEST(NazoControl, KeepsTheCanvasAndTheModeAcrossADeviceDetachedAndAnotherAttached) {
    ControlWorld world;
    Painter painter(world.owned->getDeviceWindow());
    ASSERT_TRUE(painter.frame(1));

    Vx3NazoControl& control = *world.owned;
    // The device may only be changed under the control's lock. Detaching and shutting down share
    // one hold of it, so nobody sees the state in between.
    control.lock();
    control.detachDevice();
    control.shutDown();
    control.unlock();
    EXPECT_EQ(control.getState(), 0);
    EXPECT_EQ(world.events.take(), (std::vector<std::int32_t>{ControlEvent::NazoDisconnected}));
    // Without a device the head count is 0, the firmware version is the default one and the family
    // flag is true, although it was false with this device attached.
    EXPECT_EQ(control.getHeadCount(), 0);
    EXPECT_TRUE(control.getFamilyFlag());
    EXPECT_EQ(control.getFirmwareVersion(), sys::VersionTriple{});
    // Remembered while detached, and set again once a monitor is back.
    control.setMode(test::modeOf(kWidth, kHeight, 24), false);
    // The test still owns the old device, so it can check that the mode set while detached did not
    // reach it.
    EXPECT_TRUE(world.device->fakeHead.modesSet.empty());

    // Same EDID and status as the viewer last read (none): the mode is applied again.
    auto next = makeDevice();
    next->fakeHead.edid = sys::Edid();
    control.lock();
    // The whole way back under one hold of the lock: the device first, then its head, then the
    // monitor check that applies the remembered mode, and the window last.
    control.attachDevice(next);
    control.bindHead();
    control.checkMonitor();
    control.attachWindowLocked();
    control.unlock();
    EXPECT_EQ(control.getState(), 3);
    ASSERT_EQ(next->fakeHead.modesSet.size(), 1u);
    // The 24 bits given while detached, where a connected head reports 32, so this is the
    // remembered mode and not a default.
    EXPECT_EQ(next->fakeHead.modesSet[0].bitsPerPixel, 24);
    // A monitor that looks the same to the viewer comes back silently; the control restores the
    // mode by itself.
    EXPECT_TRUE(world.events.take().empty());

    // The canvas draws into the new device without being told anything again.
    ASSERT_TRUE(painter.frame(2));
    EXPECT_LE(largestError(*next, painter.picture), 12);

    // A monitor that no longer takes the requested mode is the viewer's to handle.
    next->fakeHead.supported = false;
    control.lock();
    control.checkMonitor();
    control.unlock();
    EXPECT_EQ(world.events.take(), (std::vector<std::int32_t>{ControlEvent::MonitorChange}));
    EXPECT_EQ(world.asserts.count(), 0u);
}

// What is described of the control while its adapter is away belongs to the arrival that left;
// the next device brings its own.
TEST(NazoControl, AnswersTheArrivalOfTheDeviceLastAttached) {
    encoder::test::AssertScope asserts;
    // Both objects are held to the end of the test, so neither can take over the other's storage
    // and be mistaken for it.
    const auto first = std::make_shared<int>(1);
    const auto second = std::make_shared<int>(2);
    auto device = makeDevice();
    device->setArrival(sys::WeakIdentity(first));
    const std::unique_ptr<Vx3NazoControl> control = NazoControlFactoryImpl().create(
        NazoId("USB_fake", 0), nullptr, device, std::make_unique<CanvasViewerControlFactory>(), {});
    EXPECT_TRUE(control->getArrival().isOf(first));
    control->lock();
    control->detachDevice();
    control->shutDown();
    control->unlock();
    // Neither detaching nor shutting down clears the arrival; only attaching the next device
    // replaces it.
    EXPECT_TRUE(control->getArrival().isOf(first));

    auto next = makeDevice();
    next->setArrival(sys::WeakIdentity(second));
    control->lock();
    control->attachDevice(next);
    control->bindHead();
    control->checkMonitor();
    control->attachWindowLocked();
    control->unlock();
    EXPECT_TRUE(control->getArrival().isOf(second));
    EXPECT_EQ(asserts.count(), 0u);
}

// Binding the head again switches the panel off and on once after Standby. After either kind of
// power-off it must not, but the control still ends up connected, in state 3.
TEST(NazoControl, RebindingCyclesThePanelPowerUnlessTheMonitorWasPoweredOff) {
    const struct {
        NazoControl::BlankingMode mode;
        int cycles;
    } cases[] = {
        {NazoControl::BlankingMode::Standby, 1},
        {NazoControl::BlankingMode::TempPowerOff, 0},
        {NazoControl::BlankingMode::PowerOff, 0},
    };
    for (const auto& c : cases) {
        ControlWorld world;
        world.owned->setBlankingMode(c.mode);
        world.owned->lock();
        // The device was never detached, so binding and attaching the window are enough here.
        world.owned->bindHead();
        world.owned->attachWindowLocked();
        world.owned->unlock();
        EXPECT_EQ(world.device->panelCycles, c.cycles) << int{c.mode};
        EXPECT_EQ(world.owned->getState(), 3) << int{c.mode};
    }
}

// A layout event sets the new layout on the head and makes the device build its pipeline again,
// while the painter on the canvas is told nothing. A reset of the head happens only if the event
// asks for it.
TEST(NazoControl, ALayoutChangeRebuildsTheDeviceWindowBehindTheCanvas) {
    for (const bool reset : {false, true}) {
        ControlWorld world;
        Painter painter(world.owned->getDeviceWindow());
        ASSERT_TRUE(painter.frame(1));
        MonitorChangedEvent event;
        event.kind = MonitorChangedKind::LayoutChanged;
        event.id = NazoId("USB_fake", 0);
        event.layout = PageLayoutParameters(3, 0x100000, 0, 0);
        event.reset = reset;
        world.device->raiseMonitor(event);
        ASSERT_EQ(world.device->fakeHead.layouts.size(), 1u) << reset;
        EXPECT_EQ(world.device->fakeHead.layouts[0].pageCount, 3u) << reset;
        EXPECT_EQ(world.device->fakeHead.resets, reset ? 1 : 0) << reset;
        // One setup from the creation of the control and one from the layout change, with or
        // without a reset.
        EXPECT_EQ(world.device->setups, 2) << reset;
        ASSERT_TRUE(painter.frame(2)) << reset;
    }
}

TEST(NazoControl, MisuseOfTheLockIsReportedAndChangesNothing) {
    ControlWorld world;
    // Unlocking without holding the lock raises the first assertion.
    world.owned->unlock();
    EXPECT_EQ(world.asserts.count(), 1u);
    // Detaching without the lock raises the second one. The device is still let go, as the state
    // of 0 below shows, so the report does not stop the call.
    world.owned->detachDevice();
    EXPECT_EQ(world.asserts.count(), 2u);
    EXPECT_EQ(world.owned->getState(), 0);
    // The control is still usable: attached again under the lock.
    world.owned->lock();
    world.owned->attachDevice(world.device);
    world.owned->bindHead();
    world.owned->attachWindowLocked();
    world.owned->unlock();
    EXPECT_EQ(world.owned->getState(), 3);
    // Still two: the same calls made under the lock add no further assertion.
    EXPECT_EQ(world.asserts.count(), 2u);
}

} // namespace
} // namespace vx::nazo::vx3::device
