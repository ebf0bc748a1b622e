/*
 * Tests event sources, their handlers, and the forwarder and fifos built on them. Recorder writes
 * its calls into a journal that outlives it, so the order of a delivery can be compared as a list
 * of strings such as "a1", "b1". Its onHandle hook lets a test act in the middle of a delivery:
 * change the subscriptions, throw, or block. Where broken contracts are expected, an
 * AssertRecorder counts the reports. Handlers are removed before their source goes out of scope,
 * since a source destroyed with subscribers makes a report of its own.
 */
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/libutils/event/EventFifo.h"
#include "core/sys/libutils/event/Forwarder.h"
#include "core/sys/threads/AutoFlag.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vx::sys {
namespace {

struct Tick {
    int number;
};
using Events = EventTemplate<Tick>;

// Counts the two hooks, which mark the changes from no handler to one and back to none.
class CountingSource : public Events::Source {
public:
    int firstAdded = 0;
    int lastRemoved = 0;
    void firstHandlerAdded() override { ++firstAdded; }
    void lastHandlerRemoved() override { ++lastRemoved; }
};

// Records every call into a shared journal as "<name><number>".
class Recorder : public Events::Handler {
public:
    Recorder(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {}
    void handle(const Events::Source* source, const Tick& tick) override {
        lastSource = source;
        journal_.push_back(name_ + std::to_string(tick.number));
        // Runs after the journal entry, so a handler that throws or blocks has already left its
        // trace.
        if (onHandle)
            onHandle();
    }
    std::function<void()> onHandle;
    const Events::Source* lastSource = nullptr;

private:
    std::string name_;
    // A reference: the journal must be declared before the recorders that write to it.
    std::vector<std::string>& journal_;
};

TEST(EventTemplate, HooksRunForTheFirstSubscriberAndAfterTheLastOnly) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    CountingSource source;
    std::vector<std::string> journal;
    Recorder a("a", journal);
    Recorder b("b", journal);
    source.addHandler(&a);
    source.addHandler(&b);
    EXPECT_EQ(source.firstAdded, 1);
    source.removeHandler(&a);
    EXPECT_EQ(source.lastRemoved, 0);
    source.removeHandler(&b);
    EXPECT_EQ(source.lastRemoved, 1);
    source.removeHandler(&b); // not subscribed: reported, nothing changes
    source.addHandler(nullptr);
    EXPECT_EQ(source.handlerCount(), 0u);
    EXPECT_EQ(source.lastRemoved, 1);
    // One report for removing b a second time and one for the null handler.
    EXPECT_EQ(asserts.count(), 2u);
}

TEST(EventTemplate, BrokenContractsAreReportedAndChangeNothing) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    std::vector<std::string> journal;
    Recorder a("a", journal);
    Recorder b("b", journal);
    struct Case {
        const char* name;
        std::function<void(CountingSource&)> run;
        // Reports expected from run() alone; the count is read before the source is destroyed.
        std::size_t reports;
        std::size_t handlersLeft;
    };
    const Case cases[] = {
        {"null handler added", [](CountingSource& s) { s.addHandler(nullptr); }, 1, 0},
        {"null handler removed",
         [&](CountingSource& s) {
             s.addHandler(&a);
             s.removeHandler(nullptr);
         },
         1, 1},
        {"handler never subscribed removed",
         [&](CountingSource& s) {
             s.addHandler(&a);
             s.removeHandler(&b);
         },
         1, 1},
        {"handler added twice removed twice",
         [&](CountingSource& s) {
             s.addHandler(&a);
             // Adding a handler again is no error: it makes a second entry, which needs a removal
             // of its own.
             s.addHandler(&a);
             s.removeHandler(&a);
             s.removeHandler(&a);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asserts.clear();
        CountingSource source;
        c.run(source);
        EXPECT_EQ(asserts.count(), c.reports);
        EXPECT_EQ(source.handlerCount(), c.handlersLeft);
        // Only a is ever left here. Without this loop the source's destructor would report it as
        // still subscribed.
        while (source.handlerCount() != 0)
            source.removeHandler(&a);
    }

    // A source destroyed while a handler is subscribed reports once and calls nobody.
    asserts.clear();
    {
        Events::Source source;
        source.addHandler(&a);
    }
    EXPECT_EQ(asserts.count(), 1u);
    { Events::Source unused; }
    // Still the one report from the block above: a source without handlers goes silently.
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_TRUE(journal.empty());
}

TEST(EventTemplate, HandlersRunInSubscriptionOrderAndChangesDuringDeliveryWaitForTheNext) {
    Events::Source source;
    std::vector<std::string> journal;
    Recorder a("a", journal);
    Recorder b("b", journal);
    Recorder c("c", journal);
    Recorder late("late", journal);
    // Runs once, in the first delivery. There b has already been called, c still gets its turn and
    // late is not called yet; the second delivery goes to a, c and late.
    b.onHandle = [&] {
        // The delivering thread may change the subscriptions from inside a handler, although other
        // threads are locked out meanwhile.
        b.unsubscribe(&source); // itself, during the delivery
        late.subscribe(&source);
    };
    a.subscribe(&source);
    b.subscribe(&source);
    c.subscribe(&source);
    source.notify(Tick{1});
    source.notify(Tick{2});
    EXPECT_EQ(journal, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2", "late2"}));
    EXPECT_EQ(a.lastSource, &source);
    a.unsubscribe(&source);
    c.unsubscribe(&source);
    late.unsubscribe(&source);
}

TEST(EventTemplate, AHandlerAddedTwiceIsCalledTwiceAndAnExceptionEndsTheDelivery) {
    Events::Source source;
    std::vector<std::string> journal;
    Recorder twice("t", journal);
    Recorder thrower("x", journal);
    Recorder after("z", journal);
    thrower.onHandle = [] { throw std::runtime_error("handler failed"); };
    source.addHandler(&twice);
    source.addHandler(&twice);
    source.addHandler(&thrower);
    source.addHandler(&after);
    // The exception reaches the caller of notify(), and z, which comes after the thrower, is never
    // called for tick 1.
    EXPECT_THROW(source.notify(Tick{1}), std::runtime_error);
    EXPECT_EQ(journal, (std::vector<std::string>{"t1", "t1", "x1"}));
    // The lock was left: another thread can still subscribe.
    std::thread([&] { source.removeHandler(&thrower); }).join();
    source.notify(Tick{2});
    // With the thrower gone, the delivery gets to the last handler again.
    EXPECT_EQ(journal.back(), "z2");
    source.removeHandler(&twice);
    source.removeHandler(&twice);
    source.removeHandler(&after);
}

TEST(EventTemplate, DeliveryHoldsTheSourceLockAgainstOtherThreads) {
    Events::Source source;
    std::vector<std::string> journal;
    std::vector<std::string> otherJournal;
    Recorder blocking("b", journal);
    Recorder other("o", otherJournal);
    // Two flags steer the threads: inside tells the test that the delivery has begun, and release
    // lets the handler return.
    AutoFlag inside(false);
    AutoFlag release(false);
    std::atomic<bool> subscribed{false};
    blocking.onHandle = [&] {
        inside.raise();
        // The wait has a limit, so a test that goes wrong does not hang for good.
        release.wait(5000000);
    };
    source.addHandler(&blocking);
    std::thread publisher([&] { source.notify(Tick{1}); });
    ASSERT_TRUE(inside.wait(5000000));
    std::thread subscriber([&] {
        source.addHandler(&other);
        subscribed = true;
    });
    // Nobody has raised release yet, so this wait can only time out and serves as a pause.
    EXPECT_FALSE(release.wait(50000)); // give the subscriber time to get in, if it could
    EXPECT_FALSE(subscribed.load()) << "subscribed during a delivery";
    release.raise();
    publisher.join();
    subscriber.join();
    // The subscription took effect after the delivery had ended, so tick 1 never reached the
    // second handler.
    EXPECT_TRUE(otherJournal.empty());
    source.removeHandler(&blocking);
    source.removeHandler(&other);
}

TEST(EventTemplate, ListenSubscribesForItsLifetime) {
    Events::Source source;
    std::vector<std::string> journal;
    Recorder handler("h", journal);
    {
        Events::Listen listen(&handler, &source);
        source.notify(Tick{1});
        // A second subscription of the same handler, made after the notification, so the journal
        // has one h1 while the count is 2. Both end with the block.
        auto shared = std::make_shared<Events::Listen>(&handler, &source);
        EXPECT_EQ(source.handlerCount(), 2u);
    }
    source.notify(Tick{2});
    EXPECT_EQ(journal, (std::vector<std::string>{"h1"}));
    EXPECT_EQ(source.handlerCount(), 0u);
}

TEST(EventTemplate, ForwarderRepublishesWithItselfAsTheSource) {
    Events::Source upstream;
    std::vector<std::string> journal;
    Recorder handler("f", journal);
    {
        Forwarder<Tick> forwarder(&upstream);
        forwarder.addHandler(&handler);
        upstream.notify(Tick{4});
        // The handler sees the forwarder as the source, not the upstream source where the event
        // began.
        EXPECT_EQ(handler.lastSource, &forwarder);
        // The forwarder is a source too and must have no handlers left when it is destroyed.
        forwarder.removeHandler(&handler);
    }
    // The forwarder's destructor has ended its own subscription to upstream.
    EXPECT_EQ(upstream.handlerCount(), 0u);
    EXPECT_EQ(journal, (std::vector<std::string>{"f4"}));
    // A null upstream is allowed: nothing is subscribed, and the forwarder can still be used as a
    // source.
    Forwarder<Tick> detached(nullptr);
    detached.notify(Tick{5});
}

TEST(EventFifo, AFullFifoOfHundredDropsTheRestAndKeepsTheFirstInOrder) {
    Events::Source source;
    EventFifo1<Tick, 100> fifo;
    // Declared after the fifo and the source, so it is destroyed first and unsubscribes while both
    // still exist.
    Events::Listen listen(&fifo, &source);
    for (int i = 0; i < 101; ++i)
        source.notify(Tick{i});
    using Value = EventFifo1<Tick, 100>::Value;
    std::pair<const Events::Source*, Tick> event;
    int expected = 0;
    // take() returns false once the fifo is empty, which ends the loop.
    while (fifo.take<Value>(event)) {
        EXPECT_EQ(event.first, &source);
        EXPECT_EQ(event.second.number, expected++);
    }
    // Ticks 0 to 99 were kept; number 100, the 101st, found the fifo full.
    EXPECT_EQ(expected, 100);
}

TEST(EventFifo, EventsReachAReaderOnItsOwnThread) {
    Events::Source source;
    EventFifo1<Tick, 100> fifo;
    Events::Listen listen(&fifo, &source);
    int received = 0;
    std::thread reader([&] {
        using Value = EventFifo1<Tick, 100>::Value;
        std::pair<const Events::Source*, Tick> event;
        // Ends after tick 9, which makes received 10, or when a wait times out, so a lost event
        // fails the test instead of hanging it.
        while (received < 10 && fifo.getNotEmptyWaitable().wait(5000000)) {
            // Empties the fifo after each wake-up, as several events may have arrived by then.
            while (fifo.take<Value>(event))
                received = event.second.number + 1;
        }
    });
    for (int i = 0; i < 10; ++i)
        source.notify(Tick{i});
    reader.join();
    EXPECT_EQ(received, 10);
}

// One object that receives two event types through one shared ring.
struct Other {
    std::string text;
};
// The virtual base gives the object a single EventFifo<100>, and with it one ring for both event
// types.
class TwoKinds : public EventFifoType1<Tick, 100>,
                 public EventFifoType1<Other, 100>,
                 public virtual EventFifo<100> {};

TEST(EventFifo, FifosOfSeveralTypesInOneObjectShareOneRing) {
    EventTemplate<Tick>::Source ticks;
    EventTemplate<Other>::Source others;
    TwoKinds fifo;
    ticks.addHandler(&fifo);
    others.addHandler(&fifo);
    ticks.notify(Tick{1});
    others.notify(Other{"two"});
    EXPECT_EQ(fifo.getRing().size(), 2u);
    // takeAny() hands over the oldest value whatever its type; the dynamic_cast then tells which
    // event it holds. The Tick was sent first and must come out first.
    std::unique_ptr<const ITaggedValue> first = fifo.takeAny();
    using TickValue = EventFifoType1<Tick, 100>::Value;
    EXPECT_NE(dynamic_cast<const TickValue*>(first.get()), nullptr);
    std::unique_ptr<const ITaggedValue> second = fifo.takeAny();
    const auto* other = dynamic_cast<const EventFifoType1<Other, 100>::Value*>(second.get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getValue().second.text, "two");
    ticks.removeHandler(&fifo);
    others.removeHandler(&fifo);
}

} // namespace
} // namespace vx::sys
