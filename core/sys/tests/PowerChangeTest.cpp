/*
 * Checks how power changes travel from a notifier through the hub to its handlers. A journal
 * handler stores the source and printed name of each event, which lets the tests compare delivery
 * order, the sender that handlers see, and subscription changes made during a delivery. The last
 * test replaces the journal with a queue, from which the event is taken later.
 */
#include "core/sys/libutils/event/EventFifo.h"
#include "core/sys/power/PowerChangeNotifierHub.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vx::sys {
namespace {

using PowerEvents = EventTemplate<PowerChangeEvent>;

class Journal : public PowerEvents::Handler {
public:
    void handle(const PowerEvents::Source* source, const PowerChangeEvent& event) override {
        sources.push_back(source);
        std::ostringstream text;
        text << event;
        names.push_back(text.str());
        // Runs after the event is recorded, so a hook that changes the subscriptions does not
        // affect this entry.
        if (onHandle)
            onHandle();
    }
    std::vector<const PowerEvents::Source*> sources;
    std::vector<std::string> names;
    std::function<void()> onHandle;
};

// Takes an int so that values outside the named types, such as 7, can be printed too.
std::string textOf(int type) {
    std::ostringstream text;
    PowerChangeEvent::print(text, static_cast<PowerChangeEvent::Type>(type));
    return text.str();
}

TEST(PowerChangeEvent, TypesPrintByName) {
    EXPECT_EQ(textOf(0), "Resume");
    EXPECT_EQ(textOf(1), "Suspend");
    EXPECT_EQ(textOf(2), "MonitorPowerOn");
    EXPECT_EQ(textOf(3), "MonitorPowerOff");
    EXPECT_EQ(textOf(4), "None");
    EXPECT_EQ(textOf(7), "Unknown Enumerator Value (7)");
}

TEST(PowerChangeNotifierHub, PublishesEachNotificationToItsHandlers) {
    PowerChangeNotifierHub hub;
    EXPECT_EQ(hub.getName(), "PowerChangeNotifierHub");
    hub.notifySuspend(); // nobody listens: nothing happens
    Journal journal;
    hub.addHandler(&journal);
    hub.notifySuspend();
    hub.notifyResume();
    hub.notifyMonitorPowerOn();
    hub.notifyMonitorPowerOff();
    EXPECT_EQ(journal.names,
              (std::vector<std::string>{"Suspend", "Resume", "MonitorPowerOn", "MonitorPowerOff"}));
    EXPECT_EQ(journal.sources.front(), &hub);
    // The journal is declared after the hub and destroyed before it, so it has to leave first or
    // the hub would keep a dangling pointer.
    hub.removeHandler(&journal);
}

TEST(PowerChangeNotifierHub, AHandlerSubscribedDuringADeliveryHearsFromTheNextOne) {
    PowerChangeNotifierHub hub;
    Journal first;
    Journal second;
    first.onHandle = [&] {
        // The count is 1 only during the first delivery, which keeps the second handler from being
        // added again on Resume.
        if (hub.handlerCount() == 1)
            hub.addHandler(&second);
    };
    hub.addHandler(&first);
    hub.notifySuspend();
    // The running delivery must not reach a handler added in the middle of it.
    EXPECT_TRUE(second.names.empty());
    hub.notifyResume();
    EXPECT_EQ(second.names, std::vector<std::string>{"Resume"});
    hub.removeHandler(&first);
    hub.removeHandler(&second);
}

TEST(PowerChangeNotifierHub, RepublishesUpstreamEventsAndLeavesItsSourcesWhenDestroyed) {
    PowerChangeNotifier upstream;
    Journal journal;
    {
        PowerChangeNotifierHub hub;
        hub.listenTo(&upstream);
        hub.addHandler(&journal);
        upstream.notifyResume();
        // Handlers see the hub as the source and not the upstream notifier that raised the event.
        EXPECT_EQ(journal.sources, std::vector<const PowerEvents::Source*>{&hub});
        hub.removeHandler(&journal);
    }
    // The inner block has destroyed the hub without an explicit unsubscribe, so its destructor
    // must have left the upstream notifier.
    EXPECT_EQ(upstream.handlerCount(), 0u);
}

TEST(PowerChangeNotifierHub, QueuedDeliveryHandsTheEventToAnotherThreadsFifo) {
    PowerChangeNotifierHub hub;
    EventFifo1<PowerChangeEvent, 100> fifo;
    // Declared after both ends, so the connection is released before the queue and the hub go
    // away.
    PowerEvents::Listen listen(&fifo, &hub);
    hub.notifySuspend();
    std::pair<const PowerEvents::Source*, PowerChangeEvent> event;
    using Value = EventFifo1<PowerChangeEvent, 100>::Value;
    // Nothing is handed to a handler here; the event waits in the queue until it is taken.
    ASSERT_TRUE(fifo.take<Value>(event));
    EXPECT_EQ(event.second.type, PowerChangeEvent::Suspend);
    EXPECT_EQ(event.second.payload, nullptr);
}

} // namespace
} // namespace vx::sys
