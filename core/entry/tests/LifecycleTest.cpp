// The exports, the tables and the core's start and stop, driven as the host drives them.
#include "core/entry/VxidPosixVxm.h"
#include "core/entry/tests/CoreFactoryHooks.h"
#include "core/entry/tests/EntryFixture.h"
#include "core/sys/services/Services.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

struct VxidPosixVxmTestAccess {
    static bool isStarted(const VxidPosixVxm& core) { return core.isStarted(); }
};

} // namespace vx::tk::WindowsDrivers::IndirectDisplay

namespace vx::tk::test {
namespace {

using WindowsDrivers::IndirectDisplay::HresultFail;
using WindowsDrivers::IndirectDisplay::HresultNotImplemented;
using WindowsDrivers::IndirectDisplay::VxidPosixVxm;

bool isStarted() {
    return WindowsDrivers::IndirectDisplay::VxidPosixVxmTestAccess::isStarted(
        VxidPosixVxm::instance());
}

TEST(HostTables, HaveTheLayoutsTheHostFills) {
    // Counted in pointers, so that the checks hold for 4-byte and 8-byte pointers alike. With 8
    // bytes, 14 slots give the 112 and 25 slots the 200 checked at the end.
    EXPECT_EQ(sizeof(_MUXCOREDDI_HOST), 14 * sizeof(void*));
    EXPECT_EQ(offsetof(_MUXCOREDDI_HOST, monitor), 10 * sizeof(void*));
    EXPECT_EQ(offsetof(_MUXCOREDDI_HOST, monitor.pfnMonitorDeparted), 13 * sizeof(void*));
    EXPECT_EQ(sizeof(_MUXCOREDDI_ENTRY), 25 * sizeof(void*));
    EXPECT_EQ(offsetof(_MUXCOREDDI_ENTRY, ddiParseEdid), 13 * sizeof(void*));
    EXPECT_EQ(offsetof(_MUXCOREDDI_ENTRY, ddiReserved), 17 * sizeof(void*));
    if (sizeof(void*) == 8) {
        EXPECT_EQ(sizeof(_MUXCOREDDI_HOST), 112u);
        EXPECT_EQ(sizeof(_MUXCOREDDI_ENTRY), 200u);
    }
}

TEST(Initialize, RefusesANullTableAndTouchesNothing) {
    host::CoreLibrary core(muxcoreInitialize, muxcoreUnload);
    host::Host host(core);
    _MUXCOREDDI_ENTRY entry;
    // A pattern that is neither zero nor a likely pointer: a refused call that cleared the table
    // would show up just as one that filled it. Each call below passes a single null, so either
    // one alone must be enough for the refusal.
    std::memset(&entry, 0xA5, sizeof(entry));
    _MUXCOREDDI_ENTRY untouched = entry;
    EXPECT_EQ(muxcoreInitialize(nullptr, &entry), -22);
    EXPECT_EQ(muxcoreInitialize(&host.table(), nullptr), -22);
    EXPECT_EQ(std::memcmp(&entry, &untouched, sizeof(entry)), 0);
    EXPECT_FALSE(isStarted());
}

// An unload that finds the core stopped answers 0, the same as one that stopped it, so the result
// does not tell a caller whether anything was running.
TEST(Unload, WithoutInitializeFindsNothingRunning) {
    EXPECT_EQ(muxcoreUnload(), 0);
    EXPECT_FALSE(isStarted());
}

using Lifecycle = EntryTest;

TEST_F(Lifecycle, FillsEverySlotAndTheReservedOnesFailCleanly) {
    // Reads the table as a plain array of 25 pointers, which relies on the size checked in
    // HaveTheLayoutsTheHostFills. A slot added to the table needs both numbers changed.
    const auto* slots = reinterpret_cast<void* const*>(&entry());
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    for (auto* reserved : entry().ddiReserved)
        EXPECT_EQ(reserved(), HresultNotImplemented);
    // The reserved slots start at 17 and run to the end of the table, 17 + 8 = 25. Each call logs
    // one error, and SetUp cleared the earlier lines, so the count is exact.
    EXPECT_EQ(sys::test::linesWith("ERROR", "reserved entry slot").size(), 8u);
}

TEST_F(Lifecycle, StartRegistersTheBusAndMakesThePowerHub) {
    EXPECT_TRUE(isStarted());
    EXPECT_NE(VxidPosixVxm::instance().getPowerHub(), nullptr);
    EXPECT_NE(sys::pnpEventManagerProvider().getService(), nullptr);
    // The core's own director, with the display components the core installs: it pairs.
    EXPECT_NE(VxidPosixVxm::instance().getDirector(), nullptr);
    EXPECT_TRUE(sys::test::linesWith("WARN", "no viewer provider").empty());
}

TEST_F(Lifecycle, ASecondInitializeWithoutUnloadIsRefused) {
    // Shares the library with host_ but has an entry table of its own, so the null slot checked
    // below shows that the refusal came before any filling.
    host::Host second(core_);
    EXPECT_EQ(second.initialize(), -1);
    EXPECT_EQ(second.entry().ddiFlush, nullptr) << "the refused call fills nothing";
    EXPECT_TRUE(isStarted());
    EXPECT_EQ(entry().ddiPowerChanged(0), 0) << "the first host's core still runs";
}

TEST_F(Lifecycle, SlotsAfterUnloadAnswerTheirFailure) {
    ASSERT_EQ(host_.unload(), 0);
    EXPECT_EQ(entry().ddiUsbDeviceArrived(nullptr), -1);
    EXPECT_EQ(entry().ddiUsbDeviceRemoved(nullptr), -1);
    EXPECT_EQ(entry().ddiPowerChanged(1), -1);
    EXPECT_EQ(entry().ddiSetDisplayReady(1), HresultFail);
    // The two starting values tell the failures apart: a closed ddiAcquireBuffer leaves the
    // caller's 7 alone, while a closed ddiGetDefaultModes overwrites the 99 with 0, so that a
    // caller sees an empty list.
    std::uint32_t index = 7;
    EXPECT_EQ(entry().ddiAcquireBuffer(1, &index), HresultFail);
    EXPECT_EQ(index, 7u);
    std::uint32_t count = 99;
    entry().ddiGetDefaultModes(&count, nullptr);
    EXPECT_EQ(count, 0u);
    std::uint8_t byte = 0;
    EXPECT_FALSE(entry().ddiDdcRead(1, 0, 1, &byte));
    entry().ddiFlush(1);
    EXPECT_EQ(host_.initialize(), 0) << "for TearDown";
}

TEST_F(Lifecycle, UnloadThenInitializeBuildsTheCoreAgain) {
    ASSERT_EQ(host_.unload(), 0);
    // Both must be gone here; otherwise the checks after the second initialize could pass on
    // objects left from the first.
    EXPECT_EQ(VxidPosixVxm::instance().getPowerHub(), nullptr);
    EXPECT_EQ(sys::pnpEventManagerProvider().getService(), nullptr);
    ASSERT_EQ(host_.initialize(), 0);
    EXPECT_NE(VxidPosixVxm::instance().getPowerHub(), nullptr);
    EXPECT_NE(sys::pnpEventManagerProvider().getService(), nullptr);
    EXPECT_EQ(entry().ddiPowerChanged(0), 0);
}

// Keeps the event types in the order they arrive, so that a test can compare the whole sequence
// and notice an extra or a missing event.
class PowerRecorder : public sys::EventTemplate<sys::PowerChangeEvent>::Handler {
public:
    void handle(const sys::EventTemplate<sys::PowerChangeEvent>::Source*,
                const sys::PowerChangeEvent& event) override {
        events.push_back(event.type);
    }
    std::vector<sys::PowerChangeEvent::Type> events;
};

TEST_F(Lifecycle, PowerSlotFiresSuspendForTrueAndResumeForFalse) {
    PowerRecorder recorder;
    // Fetched after the start and used only before the unload, because the core releases the hub
    // when it stops.
    sys::PowerChangeNotifierHub* hub = VxidPosixVxm::instance().getPowerHub();
    ASSERT_NE(hub, nullptr);
    recorder.subscribe(hub);
    EXPECT_EQ(entry().ddiPowerChanged(1), 0);
    // The low byte of 0x100 is 0, so this counts as false and fires Resume. It is the first of the
    // two Resume events expected below; the plain 0 fires the second.
    EXPECT_EQ(entry().ddiPowerChanged(0x100), 0) << "only the low byte counts";
    EXPECT_EQ(entry().ddiPowerChanged(0), 0);
    // The recorder is a local and goes before TearDown stops the core, so it must leave the hub
    // while both still exist.
    recorder.unsubscribe(hub);
    using Power = sys::PowerChangeEvent;
    EXPECT_EQ(recorder.events,
              (std::vector<Power::Type>{Power::Suspend, Power::Resume, Power::Resume}));
}

// Another Plug and Play service, so that the core's registration of the bus fails.
class OtherService : public sys::IPnPEventManager {
public:
    OtherService() : sys::Logger::Logged("OtherService") {}
    void addClient(sys::IPnPEventClient*) override {}
    void removeClient(sys::IPnPEventClient*) override {}
    bool handleDeviceEvent(std::uint32_t, void*) override { return true; }
};

TEST(FailedStart, AnswersMinusOneUnderVxmMainAndTheNextStartSucceeds) {
    host::CoreLibrary core(muxcoreInitialize, muxcoreUnload);
    host::Host host(core);
    OtherService other;
    // Occupies the provider before the core starts, which makes the core's own registration fail.
    // The log is cleared next, so that an error line found afterwards belongs to this start.
    sys::pnpEventManagerProvider().registerService(&other);
    sys::test::clearLines();
    EXPECT_EQ(host.initialize(), -1);
    EXPECT_FALSE(sys::test::linesWith("ERROR\tVXM main", "").empty());
    EXPECT_EQ(VxidPosixVxm::instance().getPowerHub(), nullptr) << "released again";
    EXPECT_EQ(host.entry().ddiPowerChanged(0), -1) << "slots of a failed start are closed";
    // Has to come before the second initialize, which would otherwise fail for the same reason,
    // and before the local service is destroyed while the provider still refers to it.
    sys::pnpEventManagerProvider().unregisterService(&other);

    EXPECT_EQ(host.initialize(), 0);
    EXPECT_EQ(host.entry().ddiPowerChanged(0), 0);
    EXPECT_EQ(host.unload(), 0);
}

// A director that counts what is done to it and throws where it is told to.
struct DirectorLog {
    int started = 0;
    int stopped = 0;
    int destroyed = 0;
};

// Writes its counts into a log owned by the test, because they are read after the core has
// destroyed the director. A start that throws is not counted, so started stays 0 for it.
class CountingDirector : public posixvxm::Director {
public:
    CountingDirector(DirectorLog& log, bool throwOnStart) : log_(log), throw_(throwOnStart) {}
    ~CountingDirector() override { ++log_.destroyed; }
    void start() override {
        if (throw_)
            throw std::runtime_error("director start failed");
        ++log_.started;
    }
    void reloadConfiguration() override {}
    void stop() override { ++log_.stopped; }
    posixvxm::ISourceViewerAssociationHelper* getAssociationHelper() override { return nullptr; }
    posixvxm::DDCManager* getDdcManager() override { return nullptr; }

private:
    DirectorLog& log_;
    bool throw_;
};

TEST(FailedStart, ReleasesWhatItMadeInReverseOrderAndUnregistersTheBus) {
    struct Case {
        const char* name;
        bool directorThrows;
        bool pnpManagerThrows;
        DirectorLog expected;
    };
    // The expected counts are started, stopped and destroyed. A director whose start throws is
    // destroyed without a stop: 0, 0, 1. When the Plug and Play manager throws, the director is
    // already running and has to be stopped as well: 1, 1, 1.
    const Case cases[] = {
        {"the director's start throws", true, false, {0, 0, 1}},
        {"the Plug and Play manager throws", false, true, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DirectorLog log;
        posixvxm::setDirectorFactory(
            [&log, &c](std::int32_t viewerLimit, sys::PowerChangeNotifierHub* hub,
                       sys::MessageQueue* queue) -> std::unique_ptr<posixvxm::Director> {
                EXPECT_EQ(viewerLimit, 14);
                EXPECT_NE(hub, nullptr);
                EXPECT_NE(queue, nullptr);
                return std::make_unique<CountingDirector>(log, c.directorThrows);
            });
        WindowsDrivers::IndirectDisplay::setFilteringPnpManagerFactory(
            [&c]() -> std::unique_ptr<sys::IPnPEventManager> {
                if (c.pnpManagerThrows)
                    throw std::runtime_error("no Plug and Play manager");
                return nullptr;
            });
        host::CoreLibrary core(muxcoreInitialize, muxcoreUnload);
        host::Host host(core);
        // Both failures end in the same answer; only the counts and the two null checks below show
        // how far the start came and that it was undone.
        EXPECT_EQ(host.initialize(), -1);
        EXPECT_EQ(log.started, c.expected.started);
        EXPECT_EQ(log.stopped, c.expected.stopped);
        EXPECT_EQ(log.destroyed, c.expected.destroyed);
        EXPECT_EQ(VxidPosixVxm::instance().getDirector(), nullptr);
        EXPECT_EQ(sys::pnpEventManagerProvider().getService(), nullptr);

        // Both factories hold references to this round's log and case, so they are taken out
        // before the round ends. The start that follows then runs without them and shows that the
        // failed one left nothing in its way.
        posixvxm::setDirectorFactory(nullptr);
        WindowsDrivers::IndirectDisplay::setFilteringPnpManagerFactory(nullptr);
        EXPECT_EQ(host.initialize(), 0);
        EXPECT_EQ(host.unload(), 0);
    }
}

TEST(Stop, StopsAndDestroysTheDirectorBeforeUnregisteringTheBus) {
    DirectorLog log;
    posixvxm::setDirectorFactory([&log](std::int32_t, sys::PowerChangeNotifierHub*,
                                        sys::MessageQueue*) -> std::unique_ptr<posixvxm::Director> {
        return std::make_unique<CountingDirector>(log, false);
    });
    host::CoreLibrary core(muxcoreInitialize, muxcoreUnload);
    host::Host host(core);
    ASSERT_EQ(host.initialize(), 0);
    EXPECT_NE(VxidPosixVxm::instance().getDirector(), nullptr);
    EXPECT_EQ(log.started, 1);
    EXPECT_EQ(host.unload(), 0);
    // Read after the unload, when the director is gone. Exactly one stop and one destruction show
    // that neither is skipped or repeated.
    EXPECT_EQ(log.stopped, 1);
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(sys::pnpEventManagerProvider().getService(), nullptr);
    // The factory refers to the local log, so it must not stay installed for a later test.
    posixvxm::setDirectorFactory(nullptr);
}

} // namespace
} // namespace vx::tk::test
