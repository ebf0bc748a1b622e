/*
 * Checks that a published request reaches a PropertiesEvents object through its command queue and
 * not inside the publishing call, and that the object registers and withdraws in a fixed order. A
 * recording registrar, reached through the thread-safe wrapper, logs the calls made to it. A
 * request passes from the source to the panel, waits as a command until the test runs the queue,
 * and is then offered to the registrar, which decides whether the handler runs.
 */
#include "core/sys/properties/PropertiesEvents.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vx::sys::properties {
namespace {

class RecordingRegistrar : public PropertiesRegistrarNull {
public:
    std::vector<std::string> calls;
    bool delivers = false;
    bool deliversRequests() const override { return delivers; }
    void addSource(Source*) override { calls.push_back("addSource"); }
    void removeSource(Source*) override { calls.push_back("removeSource"); }
    void addHandler(Handler*) override { calls.push_back("addHandler"); }
    void removeHandler(Handler*) override { calls.push_back("removeHandler"); }
    void deliver(PropertiesEvents*, const std::function<void()>& function) override {
        // Logged even when nothing is run, so a test can tell a delivery that was attempted from
        // one that reached the handler.
        calls.push_back("deliver");
        if (delivers)
            function();
    }
};

class PanelProperties : public PropertiesEvents {
public:
    PanelProperties(ThreadSafePropertiesRegistrar* registrar, ICommandQueueWriter* queue)
        : PropertiesEvents(registrar, queue) {
        // The base and the members below are already built here, so a request that arrives from
        // now on finds them ready.
        registerWith();
    }
    // Withdraws while handled and handledOn still exist: members are destroyed only after this
    // body.
    ~PanelProperties() override { unregisterFrom(); }
    void handleAdapterPropertyEvent(const AdapterPropertyEvent& request) override {
        handled.push_back(request);
        handledOn = std::this_thread::get_id();
    }
    std::vector<AdapterPropertyEvent> handled;
    std::thread::id handledOn;
};

TEST(PropertiesEvents, ARequestBecomesOneQueuedCommandAndNeverRunsOnThePublisher) {
    RecordingRegistrar registrar;
    ThreadSafePropertiesRegistrar safe;
    safe.registrar = &registrar;
    CommandQueue queue("properties");
    // Declared after the registrar, the wrapper and the queue, so it is destroyed before them and
    // can still withdraw through them.
    PanelProperties panel(&safe, &queue);
    EventTemplate<AdapterPropertyEvent>::Source requests;
    requests.addHandler(&panel);
    {
        std::string adapter = "Adapter0";
        requests.notify(AdapterPropertyEvent{7, adapter, 3});
        adapter = "changed";
    }
    requests.removeHandler(&panel);
    EXPECT_TRUE(panel.handled.empty());
    EXPECT_TRUE(queue.runOne());
    // True and then false: one notify queued exactly one command.
    EXPECT_FALSE(queue.runOne());
    ASSERT_EQ(registrar.calls.back(), "deliver");
    EXPECT_TRUE(panel.handled.empty()) << "the null registrar delivers nothing";

    registrar.delivers = true;
    requests.addHandler(&panel);
    requests.notify(AdapterPropertyEvent{1, "Adapter0", 9});
    // The second request is already queued, so it is still delivered after the panel has left the
    // source.
    requests.removeHandler(&panel);
    queue.runAll();
    ASSERT_EQ(panel.handled.size(), 1u);
    EXPECT_EQ(panel.handled[0].adapter, "Adapter0");
    EXPECT_EQ(panel.handled[0].property, 9u);
}

TEST(PropertiesEvents, AnObjectRegistersWhenBuiltAndWithdrawsSourceFirst) {
    RecordingRegistrar registrar;
    ThreadSafePropertiesRegistrar safe;
    safe.registrar = &registrar;
    CommandQueue queue("lifecycle");
    { PanelProperties panel(&safe, &queue); }
    // The source goes first both ways, so withdrawal is not the reverse of registration. Comparing
    // the whole list also rules out extra calls.
    EXPECT_EQ(registrar.calls, (std::vector<std::string>{"addSource", "addHandler", "removeSource",
                                                         "removeHandler"}));
}

} // namespace
} // namespace vx::sys::properties
