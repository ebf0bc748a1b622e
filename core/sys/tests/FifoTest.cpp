/*
 * Plays writer and reader of a ring from one thread, so that indices, flag raises and error texts
 * can be checked after an exact number of steps. A successful poll of the not-empty or not-full
 * flag also lowers it, so the place of a poll among the steps is part of what is tested. Some
 * checks look at the ring's raw storage through FifoInfo. The last tests cover access rights on
 * the flags' kernel objects and TaggedValueFifo, which owns the values queued in its ring and
 * checks their kind as they are taken.
 */
#include "core/sys/threads/Fifo.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/threads/TaggedValueFifo.h"
#include "core/sys/win32/AccessLists.h"
#include "core/sys/win32/SecurityIdentifiers.h"
#include "core/sys/win32/WindowsSecurityIdentifier.h"
#include "os/Testing.h"
#include "os/Wait.h"
#include "os/tests/SecurityModelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vx::sys {
namespace {

std::string textOf(const InternalError& error) {
    return toNarrow(error.getText());
}

// Expects the call to throw InternalError with exactly that text.
template <class Call> void expectInternalError(Call call, const std::string& text) {
    // Only InternalError is caught; an exception of another type leaves the helper and fails the
    // calling test through the test framework.
    try {
        call();
        ADD_FAILURE() << "no exception; expected \"" << text << "\"";
    } catch (const InternalError& error) {
        EXPECT_EQ(textOf(error), text);
        EXPECT_EQ(error.getCode(), 1);
        EXPECT_EQ(error.getSystemError(), 0u);
    }
}

// Has no member initialisers, so zeros read from a slot after a removal must have been written
// there by the ring.
struct Record {
    int a;
    int b;
};

TEST(Fifo, CapacityTenTakesTenAndTheEleventhThrowsLeavingTheRingFull) {
    Fifo<int, 10> fifo;
    for (int i = 1; i <= 10; ++i)
        fifo.Add(i);
    EXPECT_TRUE(fifo.isFull());
    // The refused add must leave no trace: the size stays 10 and the loop below still reads 1 to
    // 10 in order, so 11 has overwritten nothing.
    expectInternalError([&] { fifo.Add(11); },
                        "Attempt to add to an already full fifo in Fifo::Add()");
    EXPECT_TRUE(fifo.isFull());
    EXPECT_EQ(fifo.size(), 10u);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(fifo.getFirst(), i);
        fifo.Remove();
    }
    EXPECT_TRUE(fifo.isEmpty());
}

// A view of the ring's storage, as FifoInfo hands it out: each index is followed by the side's
// copy of the other index and a line of padding.
struct IntRingStorage {
    // Slot the next add fills, from 0 to 10; it equals the read index when the ring is empty.
    std::uint32_t write;
    std::uint32_t writersRead;
    // Puts the read index at offset 72, more than 64 bytes after the write index, so the two never
    // share a 64-byte cache line.
    char writerLine[64];
    std::uint32_t read;
    std::uint32_t readersWrite;
    char readerLine[64];
    // Eleven slots for a capacity of ten: one always stays free, otherwise a full ring would have
    // equal indices just like an empty one.
    int slots[11];
};

// Ten adds fill slots 0 to 9 and ten removes follow them, so both indices stand at 10 and the ring
// is empty. The value 100 then goes into slot 10, the index wraps from 10 to 0, 101 lands in slot
// 0 and the write index ends at 1.
TEST(Fifo, IndicesWrapAfterTenAddsAndRemovesIntoSlotTenThenZero) {
    Fifo<int, 10> fifo;
    // The cast holds only while IntRingStorage matches the ring's own member order, sizes and slot
    // count for Fifo<int, 10>; a change to that layout must be repeated in the struct.
    const auto* storage = static_cast<const IntRingStorage*>(fifo.getInfo().storage);
    for (int i = 0; i < 10; ++i)
        fifo.Add(i);
    for (int i = 0; i < 10; ++i)
        fifo.Remove();
    EXPECT_EQ(storage->write, 10u);
    EXPECT_EQ(storage->read, 10u);
    EXPECT_TRUE(fifo.isEmpty());
    fifo.Add(100);
    EXPECT_EQ(storage->slots[10], 100);
    fifo.Add(101);
    EXPECT_EQ(storage->slots[0], 101);
    EXPECT_EQ(storage->write, 1u);
    EXPECT_EQ(fifo.getFirst(), 100);
}

TEST(Fifo, EmptyRingThrowsTheReadersTexts) {
    Fifo<int, 10> fifo;
    // Selects the const overload of getFirst(), whose error text differs from the other one by its
    // trailing "const".
    const Fifo<int, 10>& constant = fifo;
    expectInternalError(
        [&] { fifo.Remove(); },
        "Attempt to remove an element from an already empty fifo in Fifo::Remove()");
    expectInternalError([&] { constant.getFirst(); },
                        "Attempt to read empty fifo in Fifo::getFirst() const");
    expectInternalError([&] { fifo.getFirst(); }, "Attempt to read empty fifo in Fifo::getFirst()");
    EXPECT_TRUE(fifo.isEmpty());
}

TEST(Fifo, FlagsAreRaisedOnTheirTransitionsOnly) {
    Fifo<int, 3> fifo;
    FifoWriter<int>& writer = fifo;
    IWaitable& notEmpty = fifo.getNotEmptyWaitable();
    IWaitable& notFull = writer.getNotFullWaitable();
    IWaitable& empty = writer.getEmptyWaitable();
    // The full flag is polled through its raw handle from here, unlike the three flags above,
    // which are polled as IWaitable.
    const FifoInfo info = writer.getInfo();

    writer.Add(1);
    EXPECT_TRUE(notEmpty.wait(0));
    writer.Add(2);
    EXPECT_FALSE(notEmpty.wait(0)) << "raised by the second add";
    EXPECT_NE(os::waitForSingleObject(info.becameFull, 0), os::WaitObject0);
    writer.Add(3);
    EXPECT_EQ(os::waitForSingleObject(info.becameFull, 0), os::WaitObject0);

    // The ring holds 3 of 3, so the first remove ends the full state, the second changes neither
    // state and the third empties the ring. The not-empty flag stays low at the end because its
    // one raise was taken by the first poll.
    fifo.Remove();
    EXPECT_TRUE(notFull.wait(0));
    fifo.Remove();
    EXPECT_FALSE(notFull.wait(0)) << "raised by the second remove";
    EXPECT_FALSE(empty.wait(0));
    fifo.Remove();
    EXPECT_TRUE(empty.wait(0));
    EXPECT_FALSE(notEmpty.wait(0));
}

// Each side keeps the last value it read of the other's index. A transition must be judged by
// where the other side is now: the side that moved since the last look has undone or made the
// transition. One thread plays both sides here, so each side's look is exactly as old as the
// steps between.
TEST(Fifo, TransitionsFollowTheOtherSideAsItIsNowNotAsLastSeen) {
    // Add and Remove move the ring; the other steps poll a flag without waiting, and those
    // starting with "No" expect it to be low.
    enum Step { Add, Remove, NotEmpty, NotFull, Empty, NoEmpty, Full, NoFull };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // In the first case two adds and two removes bring both indices to 2. Judged by an old read
    // index of 0, the next add would seem to go into a ring that already holds two elements and
    // raise nothing; judged by the current 2 it fills an empty ring and must wake the reader.
    const Case cases[] = {
        {"an add after the reader emptied the ring unseen wakes the reader",
         {Add, Add, NotEmpty, Remove, Remove, Empty, Add, NotEmpty}},
        {"a remove after the writer filled the ring again unseen wakes the writer",
         {Add, Add, Add, Full, Remove, NotFull, Add, Full, Remove, NotFull}},
        {"a remove that leaves an element the writer added unseen is no emptying",
         {Add, Add, Remove, Add, Remove, NoEmpty, Remove, Empty}},
        {"an add into room the reader made unseen is no filling",
         {Add, Add, Remove, Add, NoFull, Add, Full}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new ring for each case, so no raise or index position carries over from the case
        // before.
        Fifo<int, 3> fifo;
        IWaitable& notEmpty = fifo.getNotEmptyWaitable();
        IWaitable& notFull = fifo.getNotFullWaitable();
        IWaitable& empty = fifo.getEmptyWaitable();
        const os::Handle full = fifo.getInfo().becameFull;
        const auto fullRaised = [&] { return os::waitForSingleObject(full, 0) == os::WaitObject0; };
        int next = 0;
        std::size_t at = 0;
        for (const Step step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(at++));
            switch (step) {
            case Add:
                fifo.Add(++next);
                break;
            case Remove:
                fifo.Remove();
                break;
            case NotEmpty:
                EXPECT_TRUE(notEmpty.wait(0));
                break;
            case NotFull:
                EXPECT_TRUE(notFull.wait(0));
                break;
            case Empty:
                EXPECT_TRUE(empty.wait(0));
                break;
            case NoEmpty:
                EXPECT_FALSE(empty.wait(0));
                break;
            case Full:
                EXPECT_TRUE(fullRaised());
                break;
            case NoFull:
                EXPECT_FALSE(fullRaised());
                break;
            }
        }
    }
}

TEST(Fifo, RemovedSlotsReadAsTheDefaultValue) {
    Fifo<int*, 2> pointers;
    int value = 7;
    pointers.Add(&value);
    // The reference from getFirst() points into the ring's storage, which lives as long as the
    // ring, so the slot can still be read after Remove() to see what was left in it.
    const int* const* slot = &pointers.getFirst();
    pointers.Remove();
    EXPECT_EQ(*slot, nullptr);

    Fifo<Record, 2> records;
    records.Add(Record{3, 4});
    const Record* recordSlot = &records.getFirst();
    records.Remove();
    EXPECT_EQ(recordSlot->a, 0);
    EXPECT_EQ(recordSlot->b, 0);
}

// The capacity is the number of elements that fit, 10, and not the 11 slots behind them.
TEST(Fifo, InfoReportsTheCapacity) {
    Fifo<Record, 10> commands;
    TaggedValueFifo<100> events;
    EXPECT_EQ(commands.getInfo().capacity, 10u);
    EXPECT_EQ(events.getRing().getInfo().capacity, 100u);
    EXPECT_EQ(commands.getInfo().becameNotEmpty, commands.getNotEmptyWaitable().getHandle());
}

using FifoAccess = os::tests::SecurityModelTest;

TEST_F(FifoAccess, SetAccessReachesAllFourFlagsAndReportsARefusal) {
    const auto localUsers = win32::createLocalUsersIdentifier();
    Fifo<int, 2> fifo;
    FifoWriter<int>& writer = fifo;
    // Index 1, the empty flag, is the one made to refuse below; the other three are checked
    // afterwards.
    os::Handle flags[] = {fifo.getInfo().becameFull, writer.getEmptyWaitable().getHandle(),
                          writer.getNotFullWaitable().getHandle(), fifo.getInfo().becameNotEmpty};
    EXPECT_TRUE(writer.setAccess(*localUsers, true, AccessRead));
    os::testing::denySecurityRead(flags[1]);
    // One refusal makes the whole call return false, yet the other flags must still get the new
    // right. Their entry for the identifier was plain read, "FR"; once execute has been merged
    // into it, it is no longer written that way.
    EXPECT_FALSE(writer.setAccess(*localUsers, true, AccessExecute));
    for (const os::Handle flag : {flags[0], flags[2], flags[3]}) {
        const std::string text = win32::getDaclText(flag, os::security::KernelObject);
        EXPECT_NE(text.find(";;;S-1-2-0)"), std::string::npos) << text;
        EXPECT_EQ(text.find("FR;;;S-1-2-0)"), std::string::npos) << "execute added too: " << text;
    }
}

// Counts its own deletions.
class Counted : public ITaggedValue {
public:
    // Keeps a reference to the counter, so the counter must outlive every Counted, including those
    // still queued when the fifo is destroyed.
    Counted(int& deletions, int number) : deletions_(deletions), number_(number) {}
    ~Counted() override { ++deletions_; }
    std::int32_t getTag() const override { return 3; }
    int number() const { return number_; }

private:
    int& deletions_;
    int number_;
};

// Of 101 values the last finds the ring full and is deleted at once, which gives 1. Leaving the
// block deletes the value taken out and the 99 still queued: 1 + 1 + 99 = 101, so none is leaked
// or deleted twice.
TEST(TaggedValueFifo, AFullFifoDeletesTheNewValueAndDestructionDeletesTheQueuedOnes) {
    int deletions = 0;
    {
        TaggedValueFifo<100> fifo;
        for (int i = 0; i < 101; ++i)
            fifo.add(std::make_unique<Counted>(deletions, i));
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(fifo.getRing().size(), 100u);
        std::unique_ptr<const ITaggedValue> first = fifo.takeAny();
        // The downcast is valid because nothing but Counted was put into this fifo; number 0 shows
        // that the oldest value comes out first.
        EXPECT_EQ(static_cast<const Counted&>(*first).number(), 0);
    }
    EXPECT_EQ(deletions, 101);
}

// The second take meets the Number, which has the right tag but the wrong type, and then the value
// with tag 2. It drops both with one assertion report apiece and goes on to "second". The third
// take finds the ring empty and returns false without a report, so the count stays at 2.
TEST(TaggedValueFifo, TakeReadsValuesOfItsKindAndReportsAndDiscardsOthers) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    using Text = TaggedValue<std::string, 1>;
    using Number = TaggedValue<int, 1>; // same tag, another type
    TaggedValueFifo<10> fifo;
    fifo.add(std::make_unique<Text>("first"));
    fifo.add(std::make_unique<Number>(5));
    fifo.add(std::make_unique<TaggedValue<std::string, 2>>("other tag"));
    fifo.add(std::make_unique<Text>("second"));
    std::string text;
    ASSERT_TRUE(fifo.take<Text>(text));
    EXPECT_EQ(text, "first");
    ASSERT_TRUE(fifo.take<Text>(text));
    EXPECT_EQ(text, "second");
    EXPECT_FALSE(fifo.take<Text>(text));
    EXPECT_TRUE(fifo.getRing().isEmpty());
    EXPECT_EQ(asserts.count(), 2u);
}

} // namespace
} // namespace vx::sys
