/*
 * Checks counters published in shared memory from both ends: through the counter objects, and
 * through the raw bytes that another process would read. A directory lists the names of blocks, a
 * block holds a fixed number of entries linked into lists, and a counter either takes an entry or
 * falls back to private memory and goes on counting. The tests cover the layout, the limits, names
 * left by dead processes, and a second process that watches a counter change. Owners must outlive
 * their counters, and blocks their owners.
 */
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/instrumentation/InstrumentationLayout.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/instrumentation/NameFormatter.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "os/Handle.h"
#include "os/Process.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <random>
#include <thread>

namespace vx::sys::instrumentation {

// Hands out the raw header, so that the tests can walk the entries as another process would
// instead of relying on the block's own bookkeeping.
struct InstrumentationBlockTestAccess {
    // The block as other processes see it.
    static const BlockHeader* getHeader(const InstrumentationBlock& object) {
        return object.header_;
    }
};

struct InstrumentationDirectoryTestAccess {
    static const std::string& getDirectoryName(const InstrumentationDirectory& object) {
        return object.name_;
    }
};

struct CounterTestAccess {
    // Null when the counter could not be published and lives in private memory.
    template <class Value, CounterList List>
    static Instrumented* getOwner(const Counter<Value, List>& object) {
        return object.owner_;
    }
};

namespace {

// Shared memory is visible beyond this process, so a fixed name could meet that of another test or
// of a run at the same time. The random part is fixed per process and the counter separates calls:
// with a seed of 1234567, "host" becomes "host34567_0", then "host34567_1".
std::string uniqueName(const std::string& base) {
    static std::atomic<int> counter{0};
    static const unsigned seed = std::random_device()();
    return base + std::to_string(seed % 100000) + "_" + std::to_string(counter++);
}

// Identity is a virtual base, so the most derived class has to initialise it; the block is passed
// on to Instrumented.
class Owner : public Instrumented {
public:
    Owner(InstrumentationBlock& block, const std::string& name, const std::string& context)
        : Identity(name, context, nullptr), Instrumented(block) {}
};

class InstrumentationTest : public ::testing::Test {
protected:
    // Each test gets a directory and a block of its own, so entries and names used up by one do
    // not count against the next.
    InstrumentationTest()
        : block_(
              createInstrumentationBlock(uniqueName("VXTestDirectory"), uniqueName("host"), 400)) {}

    // The entry of the list that holds the name, or null.
    const unsigned char* findEntry(std::int32_t head, const std::string& name,
                                   std::size_t nameField) const {
        // Entries start right behind the header, and an index counts entries, not bytes.
        const unsigned char* base = reinterpret_cast<const unsigned char*>(
                                        InstrumentationBlockTestAccess::getHeader(*block_)) +
                                    sizeof(BlockHeader);
        for (std::int32_t index = head; index >= 0;) {
            const unsigned char* entry = base + index * EntrySize;
            // The first four bytes of an entry are the link to the next one; the name follows in
            // both entry kinds.
            const char* text = reinterpret_cast<const char*>(entry + 4);
            // The length is bounded by the field, since the bytes after the name belong to the
            // value. The field is 104 bytes in a 32-bit entry and 100 in a 64-bit one.
            if (std::string(text, ::strnlen(text, nameField)) == name)
                return entry;
            // A negative link ends the list, as a negative head marks an empty one.
            index = *reinterpret_cast<const std::int32_t*>(entry);
        }
        return nullptr;
    }

    std::unique_ptr<InstrumentationBlock> block_;
};

// Other processes read these bytes directly, so sizes and offsets are part of the contract. A
// block is its header plus 112 bytes per entry: 24 + 400 * 112 = 44824. Both entry kinds fill 112
// bytes, as 108 + 4 and as 104 + 8, which lets them share the same slots.
TEST(InstrumentationLayout, MatchesTheSharedFormats) {
    EXPECT_EQ(sizeof(DirectoryLayout), 2028u);
    EXPECT_EQ(sizeof(BlockHeader), 24u);
    EXPECT_EQ(blockSize(400), 44824u);
    EXPECT_EQ(offsetof(Entry32, name), 4u);
    EXPECT_EQ(offsetof(Entry32, value), 108u);
    EXPECT_EQ(offsetof(Entry64, name), 4u);
    EXPECT_EQ(offsetof(Entry64, value), 104u);
}

// Placeholders are numbered from 1. A number with no argument behind it, such as %0 or %4 with one
// argument, yields nothing, a doubled percent sign yields one, and a percent sign before another
// character stays as it is.
TEST(NameFormatter, FillsNumberedPlaceholders) {
    const struct {
        const char* text;
        std::vector<std::string> arguments;
        const char* expected;
    } cases[] = {
        {"%1#%2", {"host", "3"}, "host#3"},
        {"42%%", {}, "42%"},
        {"%1|%2|%3", {"Transport", "A1", "Packet Count"}, "Transport|A1|Packet Count"},
        {"a%0b%4c", {"x"}, "abc"},
        {"%x%", {}, "%x%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPlaceholders(c.text, c.arguments), c.expected) << c.text;
}

// The full name joins the owner's name, its context and the counter's name with bars. The stored
// value is the start value plus the increment, 5 + 2 = 7, read from the entry and not from the
// counter.
TEST_F(InstrumentationTest, ACounterIsStoredUnderItsOwnersIdentityAndItsName) {
    ASSERT_TRUE(block_->isShared());
    Owner transport(*block_, "Transport", "A1");
    Counter32 packets(&transport, "Packet Count", 5);
    packets += 2;
    const unsigned char* entry =
        findEntry(InstrumentationBlockTestAccess::getHeader(*block_)->counterHead,
                  "Transport|A1|Packet Count", 104);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(reinterpret_cast<const Entry32*>(entry)->value, 7u);
    EXPECT_EQ(InstrumentationBlockTestAccess::getHeader(*block_)->size, 44824u);
    EXPECT_EQ(InstrumentationBlockTestAccess::getHeader(*block_)->format, 2u);
}

TEST_F(InstrumentationTest, LongNamesAreCutToWhatTheirEntryHolds) {
    Owner owner(*block_, std::string(50, 'O'), "C");
    // The owner's part takes 53 characters: 50 for the name, 1 for the context and 2 bars. That
    // leaves 67 for the counter's own name, to reach a full name of exactly 120.
    const std::string name(120 - 53, 'n');
    Counter64 wide(&owner, name, 1);
    const std::string levelName(120 - 53, 'l');
    Level32 narrow(&owner, levelName, 2);
    const std::string full = counterFullName(owner, name);
    ASSERT_EQ(full.size(), 120u);
    // A stored name keeps one byte less than its field: 99 characters of 100 in a 64-bit entry,
    // and 103 of 104 in a 32-bit one. The rest is cut without an error.
    EXPECT_NE(findEntry(InstrumentationBlockTestAccess::getHeader(*block_)->wideCounterHead,
                        full.substr(0, 99), 100),
              nullptr);
    EXPECT_NE(findEntry(InstrumentationBlockTestAccess::getHeader(*block_)->levelHead,
                        counterFullName(owner, levelName).substr(0, 103), 104),
              nullptr);
}

TEST_F(InstrumentationTest, ABlockHoldsFourHundredCountersAndReusesFreedEntries) {
    Owner owner(*block_, "Owner", "X");
    // A list keeps its elements in place while it grows, and lets the first counter be destroyed
    // on its own later.
    std::list<Counter32> counters;
    for (int i = 0; i < 400; ++i)
        ASSERT_NE(
            CounterTestAccess::getOwner(counters.emplace_back(&owner, "c" + std::to_string(i), 0)),
            nullptr);
    Counter32 extra(&owner, "extra", 3);
    EXPECT_EQ(CounterTestAccess::getOwner(extra), nullptr) << "the 401st counter is private";
    extra += 1;
    // Without an entry the counter still works on private memory: 3 + 1 = 4.
    EXPECT_EQ(extra.get(), 4u);
    // Destroying a counter gives its entry back, and the next counter can be published again. The
    // extra one stays private.
    counters.pop_front();
    Counter32 next(&owner, "next", 0);
    EXPECT_NE(CounterTestAccess::getOwner(next), nullptr);
}

// The two counters differ in width and so belong to different lists, yet the name clash is still
// noticed. The second keeps its own value and does not disturb the first.
TEST_F(InstrumentationTest, ASecondCounterOfTheSameNameIsPrivate) {
    Owner owner(*block_, "Owner", "X");
    Counter32 first(&owner, "frames", 1);
    Counter64 second(&owner, "frames", 2);
    EXPECT_NE(CounterTestAccess::getOwner(first), nullptr);
    EXPECT_EQ(CounterTestAccess::getOwner(second), nullptr);
    EXPECT_EQ(first.get(), 1u);
    EXPECT_EQ(second.get(), 2u);
}

TEST(InstrumentationDirectory, HoldsTwentyNamesOfAtMostAHundredCharacters) {
    InstrumentationDirectory directory(uniqueName("VXTestDirectory"));
    // Turns the outcome into a number that can be compared: 0 for success, otherwise the message
    // id. An exception of another type passes through and fails the test.
    const auto codeOf = [&](const std::string& name) -> std::uint32_t {
        try {
            directory.registerName(name);
            return 0;
        } catch (const MessageException& error) {
            return error.getMessageId();
        }
    };
    // The limit is checked on both sides: 101 characters are refused and 100 accepted. The same
    // name again is then refused with a different id.
    EXPECT_EQ(codeOf(std::string(101, 'x')), 35u);
    EXPECT_EQ(codeOf(std::string(100, 'x')), 0u);
    EXPECT_EQ(codeOf(std::string(100, 'x')), 38u);
    // The long name already holds one place, so 19 more fill the directory and the next name is
    // the twenty-first.
    for (int i = 1; i < 20; ++i)
        ASSERT_EQ(codeOf("block" + std::to_string(i)), 0u);
    EXPECT_EQ(codeOf("one more"), 36u);
    directory.unregisterName("block1");
    const std::vector<std::string> names = directory.names();
    ASSERT_EQ(names.size(), 19u);
    // Place 0 still holds the long name, so block2 moves from place 2 to place 1.
    EXPECT_EQ(names[1], "block2") << "later names move down in order";
}

// Opening a directory that is in use must not reset it: the second object sees the name the first
// one registered, and refuses it as a duplicate.
TEST(InstrumentationDirectory, ASecondOpenerKeepsTheLiveDirectory) {
    const std::string name = uniqueName("VXTestDirectory");
    InstrumentationDirectory first(name);
    ASSERT_TRUE(first.isShared());
    first.registerName("first process");
    InstrumentationDirectory second(name);
    EXPECT_EQ(second.names(), std::vector<std::string>{"first process"});
    EXPECT_THROW(second.registerName("first process"), StringException);
}

TEST(InstrumentationBlock, ABlockNameInUseElsewhereIsNotTakenOver) {
    const std::string directory = uniqueName("VXTestDirectory");
    const std::string name = uniqueName("host");
    // Kept in a variable so that its memory stays held; the refusal below depends on the block
    // being alive, not on a name listed in a directory.
    const auto first = createInstrumentationBlock(directory, name, 400);
    // Another directory knows nothing of the first block, but its memory is live.
    EXPECT_THROW(createInstrumentationBlock(uniqueName("VXOtherDirectory"), name, 400),
                 StringException);
}

// A process that died without removing its block leaves its name listed; nobody holds the
// block's memory any more, so the name is taken over, and a directory full of such names makes
// room for a live block.
TEST(InstrumentationBlock, NamesOfProcessesThatDiedAreReclaimed) {
    const std::string directory = uniqueName("VXTestDirectory");
    const std::string name = uniqueName("host");
    InstrumentationDirectory left(directory);
    // Registering a name without creating its block leaves the directory as a dead process would:
    // the name is listed, but nobody holds the memory.
    left.registerName(name);
    const auto reclaimed = createInstrumentationBlock(directory, name, 400);
    EXPECT_TRUE(reclaimed->isShared());
    const std::vector<std::string> names = left.names();
    // Taking the name over must reuse its place and not list it twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1);

    const std::string full = uniqueName("VXTestDirectory");
    InstrumentationDirectory crowded(full);
    for (int i = 0; i < 20; ++i)
        crowded.registerName(uniqueName("gone"));
    const auto fresh = createInstrumentationBlock(full, uniqueName("host"), 400);
    // All 20 dead names are dropped, not just one to make room, so only the new block's name is
    // left.
    EXPECT_EQ(crowded.names().size(), 1u) << "every name of a block nobody holds was dropped";
}

// A directory full of live blocks leaves the process without its block: its counters are kept
// in private memory, and nothing is refused for it.
TEST(InstrumentationBlock, WithoutRoomTheProcessRunsWithoutItsBlock) {
    const std::string directory = uniqueName("VXTestDirectory");
    std::list<std::unique_ptr<InstrumentationBlock>> live;
    // The blocks are kept in the list because only live ones resist being reclaimed. Four entries
    // are enough, since the directory counts names and not sizes.
    for (int i = 0; i < 20; ++i)
        live.push_back(createInstrumentationBlock(directory, uniqueName("live"), 4));
    // Here a full directory gives a null result instead of an exception, so the process can carry
    // on.
    EXPECT_EQ(createProcessBlock(directory), nullptr);
    // A null block is accepted: counters of such an owner go to private memory and still count, 3
    // + 2 = 5.
    struct Unpublished : Instrumented {
        Unpublished() : Identity("Unpublished", "U", nullptr), Instrumented(nullptr) {}
    } owner;
    Counter32 counter(&owner, "frames", 3);
    counter += 2;
    EXPECT_EQ(counter.get(), 5u);
    EXPECT_EQ(CounterTestAccess::getOwner(counter), nullptr);
}

TEST(InstrumentationBlock, TheProcessBlockIsNamedAfterTheExecutable) {
    if (!os::testing::setSharedMemoryNamePrefix(uniqueName("p")))
        GTEST_SKIP() << "shared-memory names cannot be put apart here";
    // Names no block, so Instrumented picks the one that belongs to the process.
    struct Default : Instrumented {
        Default() : Identity("Default", "D", nullptr) {}
    } owner;
    Counter32 counter(&owner, "frames", 1);
    ASSERT_NE(owner.getBlock(), nullptr);
    EXPECT_EQ(owner.getBlock()->getName(), executableName());
    EXPECT_EQ(
        InstrumentationDirectoryTestAccess::getDirectoryName(owner.getBlock()->getDirectory()),
        "VXInstrumentationDirectory");
    EXPECT_NE(CounterTestAccess::getOwner(counter), nullptr);
    // A second, temporary object gets the same block, so the process block is created once and
    // shared.
    EXPECT_EQ(Default().getBlock(), owner.getBlock()) << "one block for the process";
    // The prefix applies to the whole process, so it is cleared for the tests that follow.
    os::testing::setSharedMemoryNamePrefix("");
}

TEST(InstrumentationBlock, AnotherProcessReadsTheCountersWhileTheyChange) {
    const std::string prefix = uniqueName("p");
    if (!os::testing::setSharedMemoryNamePrefix(prefix))
        GTEST_SKIP() << "shared-memory names cannot be put apart here";
    const std::string blockName = uniqueName("host");
    auto block = createInstrumentationBlock(uniqueName("VXTestDirectory"), blockName, 400);
    ASSERT_TRUE(block->isShared());
    {
        Owner transport(*block, "Transport", "A1");
        Counter32 packets(&transport, "Packet Count", 0);
        // The reader has to repeat what this side used: the prefix and block name to find the
        // memory, the number of entries to compute its size, and the counter's full name to search
        // for.
        const os::OwnedHandle reader(os::process::startProcess(
            VX_INSTRUMENTATION_READER, {prefix, blockName, "400", "Transport|A1|Packet Count"}));
        // Checked before the updater starts: leaving the test while that thread was still joinable
        // would terminate the program.
        ASSERT_NE(reader.get(), nullptr);
        std::atomic<bool> done{false};
        // Keeps the counter moving for as long as the reader runs, because the reader compares
        // later values with the first one it loaded.
        std::thread updater([&] {
            while (!done)
                packets += 1;
        });
        // The wait of 30 seconds is longer than the 20 the reader allows itself, so a counter that
        // does not change shows up as the reader's exit code and not as a timeout here.
        EXPECT_EQ(os::process::waitForProcess(reader.get(), 30000), 0u);
        done = true;
        updater.join();
        // Not one of the reader's exit codes, which are 0, 1 and 2, so a value that was never
        // filled in is noticed.
        std::uint32_t exitCode = 99;
        EXPECT_TRUE(os::process::processExitCode(reader.get(), exitCode));
        EXPECT_EQ(exitCode, 0u);
    }
    // The inner scope has already destroyed the counter and its owner, which refer to the block.
    // It is released while the prefix it was created under is still set.
    block.reset();
    os::testing::setSharedMemoryNamePrefix("");
}

} // namespace
} // namespace vx::sys::instrumentation
