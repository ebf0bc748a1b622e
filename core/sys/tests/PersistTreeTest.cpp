/*
 * Checks a registry-backed settings tree from end to end: how names become key paths, how values
 * convert, and how read, write, remove and watch behave on the machine and user sides. The fixture
 * gives each test a group name of its own below Software\Vextrel, so a test prepares raw values
 * with os::registry, runs the tree on the same key and compares both views. Tests that need a
 * chosen console user, a denied key or a failing call set it through os::testing, and skip that
 * part where the platform layer reports no support. That simulated state is shared by the process,
 * so it is reset before and after each fixture test.
 */
#include "core/sys/settings/PersistTree.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/settings/PersistWatch.h"
#include "core/sys/win32/UserImpersonator.h"
#include "os/Registry.h"
#include "os/Security.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace vx::sys {

// Stands in vx::sys and not in the unnamed namespace below, where it would be a different type
// from one of the same name declared by a header of vx::sys.
struct PersistTreeStateTestAccess {
    static const std::vector<std::string>& networkPath(const PersistTreeState& object) {
        return object.networkPath_;
    }
};

namespace {

namespace reg = os::registry;

// The clock part is cut to its last six decimal digits and can repeat, so within one process it is
// the counter that keeps names apart. A tick count of 7123456789 on the first call gives
// "VxPersistTest456789_0".
std::string uniqueGroup() {
    static std::atomic<int> counter{0};
    return "VxPersistTest" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000) +
           "_" + std::to_string(counter++);
}

// Owns the group's keys under both hives. A test that writes to another user's hive below
// HKEY_USERS has to delete that tree itself, because TearDown does not reach it.
class PersistTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::testing::resetSecurityModel();
        group_ = uniqueGroup();
    }
    void TearDown() override {
        // Results are ignored here, since many tests never create the group on one of the two
        // sides.
        reg::deleteTree(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\" + group_);
        reg::deleteTree(reg::hiveKey(reg::Hive::CurrentUser), "Software\\Vextrel\\" + group_);
        os::testing::clearRegistryFaults();
        os::testing::resetSecurityModel();
    }
    // An empty reason means the os::testing hooks take effect. Tests that depend on them must ask
    // first, or they would run against unprepared state.
    bool modelled() const { return os::testing::unsupportedReason().empty(); }

    // A key of the group below the machine root, created with every missing parent.
    reg::Key machineKey(const std::string& subKey = {}) {
        // The caller owns the returned handle and must close it. Tests that only want the key to
        // exist pass the result straight to closeKey. The check is an EXPECT because a fatal
        // ASSERT cannot be used in a function that returns a value.
        reg::Key key = nullptr;
        const std::string path =
            "Software\\Vextrel\\" + group_ + (subKey.empty() ? "" : "\\" + subKey);
        EXPECT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), path, reg::KeyAllAccess,
                                 false, key),
                  0u);
        return key;
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the cleanup still runs
    // inside this root.
    os::testing::ScopedSystemRoot root_;
    std::string group_;
};

TEST(PersistTreePaths, NetworkVariantSitsBesideTheLastComponent) {
    // Only names are computed in this test; no key has to exist for them.
    const PersistTree core("Core");
    EXPECT_EQ(core.state().keyName(PersistMachine), "HKEY_LOCAL_MACHINE\\Software\\Vextrel\\Core");
    EXPECT_EQ(core.state().keyName(PersistUser), "HKEY_CURRENT_USER\\Software\\Vextrel\\Core");
    EXPECT_EQ(core.state().keyName(PersistNetwork),
              "HKEY_LOCAL_MACHINE\\Software\\Vextrel\\Network Persist Settings\\Core");
    // A flag that is none of the three gives a fixed text here, while read, write and remove throw
    // for the same value 3.
    EXPECT_EQ(core.state().keyName(3), "Persist Flag Error");

    const PersistTree nested("A/B");
    // The extra component goes directly before the last one and not at a fixed depth: A stays
    // where it is and only B moves below "Network Persist Settings".
    EXPECT_EQ(
        PersistTreeStateTestAccess::networkPath(nested.state()),
        (std::vector<std::string>{"Software", "Vextrel", "A", "Network Persist Settings", "B"}));
    const PersistTree child(core, "Sub\\Deeper");
    EXPECT_EQ(child.state().keyName(PersistMachine),
              "HKEY_LOCAL_MACHINE\\Software\\Vextrel\\Core\\Sub\\Deeper");
    // Two separators in a row keep an empty component, which opens the same key again.
    EXPECT_EQ(splitPersistName("A//B"), (std::vector<std::string>{"A", "", "B"}));
    // An empty name still yields one empty component, so the result is not an empty list.
    EXPECT_EQ(splitPersistName(""), (std::vector<std::string>{""}));
}

TEST(PersistExceptions, TextsAreFixed) {
    // The texts are compared literally, so rewording a message breaks this test.
    EXPECT_STREQ(PersistNotFound().what(), "Persistent value not found");
    EXPECT_STREQ(PersistBadLeaf().what(), "Persistent name is not a leaf");
    EXPECT_STREQ(PersistBadAccess().what(), "Persistent access failure");
    EXPECT_STREQ(PersistBadFlags().what(), "PersistFlags not valid for operation");
}

TEST(PersistValuesLookups, ConvertTextsAndKeepCase) {
    PersistValues values;
    values.setText("yes", "yes");
    values.setText("True", "True");
    values.setText("one", "1");
    values.setText("digits", "42abc");
    values.setText("letters", "abc42");
    values.setText("empty", "");
    // The false marks the entry as a branch, that is a name without a text of its own. The lookups
    // below treat it differently from a missing name.
    values.set("Branch", {false, ""});
    EXPECT_TRUE(values.getBool("yes"));
    EXPECT_TRUE(values.getBool("True"));
    // The text "1" does not count as true, so numeric flags cannot be read through getBool.
    EXPECT_FALSE(values.getBool("one"));
    EXPECT_FALSE(values.getBool("empty"));
    // Conversion takes the leading digits and stops at the first other character: "42abc" gives
    // 42, and "abc42" gives 0 without an exception.
    EXPECT_EQ(values.getInt("digits"), 42);
    EXPECT_EQ(values.getInt("letters"), 0);
    EXPECT_THROW(values.getInt("Branch"), PersistBadLeaf);
    // The default covers a missing name only; asking for the number of a branch throws even when a
    // default is given.
    EXPECT_THROW(values.getInt("Branch", 7), PersistBadLeaf);
    EXPECT_EQ(values.getInt("missing", 7), 7);
    EXPECT_TRUE(values.getBool("missing", true));
    // Unlike getInt, getString with a default returns that default for a branch too.
    EXPECT_EQ(values.getString("Branch", "default"), "default");
    EXPECT_THROW(values.getString("missing"), PersistNotFound);
    // Lookup is case-sensitive: "Branch" was stored, so "branch" is not found.
    EXPECT_FALSE(values.has("branch"));
    EXPECT_TRUE(values.hasBranch("Branch"));
    EXPECT_FALSE(values.hasLeaf("Branch"));
    EXPECT_EQ(values.erase("yes"), 1u);
    EXPECT_EQ(values.erase("yes"), 0u);
}

TEST_F(PersistTreeTest, MissingGroupReadsEmptyAndWritingCreatesIt) {
    const PersistTree tree(group_ + "/Inner");
    PersistValues values;
    // This entry must disappear in the read: a read replaces the earlier content even when the key
    // does not exist, instead of adding to it.
    values.setText("stale", "x");
    EXPECT_TRUE(tree.read(values, PersistMachine).empty());
    values.setText("Name", "text");
    values.set("Branch", {false, ""});
    tree.write(values, PersistMachine);
    PersistValues back;
    tree.read(back, PersistMachine);
    EXPECT_EQ(back.getString("Name"), "text");
    // Branch entries are not written as subkeys, so only "Name" comes back.
    EXPECT_FALSE(back.has("Branch"));
}

TEST_F(PersistTreeTest, ReadsStringsNumbersAndSubkeys) {
    reg::Key key = machineKey();
    // The last argument is the size in bytes. Three bytes store "abc" without its zero and four
    // store it with the zero; both must read as "abc".
    reg::setValue(key, "Bare", reg::RegSz, "abc", 3);
    reg::setValue(key, "Terminated", reg::RegSz, "abc", 4);
    // The six bytes are a, b, zero, c, d and the literal's own zero. Reading stops at the first
    // zero, which leaves "ab".
    reg::setValue(key, "Embedded", reg::RegSz, "ab\0cd", 6);
    // The largest 32-bit value shows that numbers are formatted as unsigned; a signed conversion
    // would give "-1".
    const std::uint32_t largest = 0xFFFFFFFF;
    reg::setValue(key, "Number", reg::RegDword, &largest, 4);
    reg::setValue(key, "Shadowed", reg::RegSz, "value", 6);
    // The value "Shadowed" now has a subkey of the same name. Both map to one entry, and the read
    // must report the branch.
    reg::closeKey(machineKey("Shadowed"));
    reg::closeKey(machineKey("Child"));
    reg::closeKey(key);

    const PersistTree tree(group_);
    PersistValues values;
    tree.read(values, PersistMachine);
    EXPECT_EQ(values.getString("Bare"), "abc");
    EXPECT_EQ(values.getString("Terminated"), "abc");
    EXPECT_EQ(values.getString("Embedded"), "ab");
    // Numeric values are left out unless the third argument of read is true, as in the second read
    // below.
    EXPECT_FALSE(values.has("Number"));
    EXPECT_TRUE(values.hasBranch("Shadowed"));
    EXPECT_TRUE(values.hasBranch("Child"));

    tree.read(values, PersistMachine, true);
    EXPECT_EQ(values.getString("Number"), "4294967295");
}

TEST_F(PersistTreeTest, LongValueNameIsSkippedNotTheRest) {
    reg::Key key = machineKey();
    reg::setValue(key, "Before", reg::RegSz, "1", 2);
    // The registry accepts a value name of 300 characters, so the limit under test is the one of
    // read. It has to step over this value and go on to "After".
    reg::setValue(key, std::string(300, 'L'), reg::RegSz, "2", 2);
    reg::setValue(key, "After", reg::RegSz, "3", 2);
    reg::closeKey(key);
    PersistValues values;
    PersistTree(group_).read(values, PersistMachine);
    EXPECT_EQ(values.entries().size(), 2u);
    EXPECT_EQ(values.getString("After"), "3");
}

TEST_F(PersistTreeTest, WritesTextsWithoutTerminatingZero) {
    const PersistTree tree(group_);
    PersistValues values;
    values.setText("Text", "hello");
    tree.write(values, PersistMachine);
    // Creating a key that already exists opens it, so this gives access to what the tree has just
    // written.
    reg::Key key = machineKey();
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    // A null data pointer asks for type and size only.
    ASSERT_EQ(reg::queryValue(key, "Text", &type, nullptr, &size), 0u);
    // Five bytes are the letters of "hello" alone. Code that reads these values directly must use
    // the size and not look for a terminating zero.
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, reg::RegSz);
    reg::closeKey(key);
}

TEST_F(PersistTreeTest, RemoveDeletesTheValueAndTheSubkeyOfAName) {
    reg::Key key = machineKey();
    reg::setValue(key, "Both", reg::RegSz, "v", 2);
    reg::closeKey(key);
    // Creates "Both" as a subkey as well, with "Inner" below it, so that a removal without
    // recursion cannot delete it.
    reg::closeKey(machineKey("Both\\Inner"));
    const PersistTree tree(group_);
    tree.remove("Both", PersistMachine, false);
    PersistValues values;
    tree.read(values, PersistMachine);
    EXPECT_TRUE(values.hasBranch("Both")) << "a subkey with children stays without recursion";
    tree.remove("Both", PersistMachine, true);
    tree.read(values, PersistMachine);
    EXPECT_FALSE(values.has("Both"));
    // Nothing to delete, no error raised.
    PersistTree(group_ + "/Absent").remove("x", PersistMachine, true);
}

TEST_F(PersistTreeTest, UnknownFlagsThrowOnEveryOperation) {
    const PersistTree tree(group_);
    PersistValues values;
    EXPECT_THROW(tree.read(values, 3), PersistBadFlags);
    EXPECT_THROW(tree.write(values, 3), PersistBadFlags);
    EXPECT_THROW(tree.remove("x", 3, false), PersistBadFlags);
    // The constructor accepts the bad flag; it is reported only when the watch is armed.
    PersistWatch watch(3, {group_});
    try {
        watch.arm(2, false);
        FAIL();
    } catch (const PersistException& error) {
        EXPECT_STREQ(error.what(), "PersistFlags not valid for operation");
    }
}

TEST_F(PersistTreeTest, UnwritableKeyThrowsBadAccess) {
    if (!modelled())
        GTEST_SKIP() << os::testing::unsupportedReason();
    // With the key hidden the write cannot get a handle. On the machine side this is an error for
    // the caller, whereas the write to an unreachable user hive further below passes silently.
    os::testing::hideRegistryKey("HKEY_LOCAL_MACHINE\\Software\\Vextrel\\" + group_);
    PersistValues values;
    values.setText("A", "1");
    EXPECT_THROW(PersistTree(group_).write(values, PersistMachine), PersistBadAccess);
}

TEST_F(PersistTreeTest, UserSideIsTheLoggedOnUsersHive) {
    if (!modelled())
        GTEST_SKIP() << os::testing::unsupportedReason();
    os::testing::setConsoleUser("S-1-5-21-11-12-13-1001", "dana");
    const PersistTree tree(group_);
    PersistValues values;
    values.setText("Who", "dana");
    tree.write(values, PersistUser);

    // Looks below HKEY_USERS directly, because reading back through the tree alone would also
    // succeed if both directions used the same wrong hive.
    reg::Key key = nullptr;
    ASSERT_EQ(reg::openKey(reg::hiveKey(reg::Hive::Users),
                           "S-1-5-21-11-12-13-1001\\Software\\Vextrel\\" + group_, reg::KeyRead,
                           key),
              0u);
    reg::closeKey(key);
    PersistValues back;
    EXPECT_EQ(tree.read(back, PersistUser).getString("Who"), "dana");
    EXPECT_TRUE(tree.read(back, PersistMachine).empty());
    // TearDown deletes from the machine and current-user hives only, so the tree of this invented
    // user is removed here.
    reg::deleteTree(reg::hiveKey(reg::Hive::Users), "S-1-5-21-11-12-13-1001\\Software\\Vextrel");

    // Without a console session the process's own current-user hive is used.
    os::testing::setNoConsoleSession();
    tree.write(values, PersistUser);
    ASSERT_EQ(reg::openKey(reg::hiveKey(reg::Hive::CurrentUser), "Software\\Vextrel\\" + group_,
                           reg::KeyRead, key),
              0u);
    reg::closeKey(key);
}

TEST_F(PersistTreeTest, FailedImpersonationPropagatesFromUserRead) {
    if (!modelled())
        GTEST_SKIP() << os::testing::unsupportedReason();
    // A user-side read must not continue under the process's own identity when impersonation
    // fails, so the exception has to reach the caller.
    os::testing::failImpersonation(true);
    PersistValues values;
    try {
        PersistTree(group_).read(values, PersistUser);
        FAIL() << "read without impersonation";
    } catch (const MessageException& error) {
        EXPECT_EQ(error.getMessageId(), 48u);
    }
}

TEST_F(PersistTreeTest, UnreachableUserHiveWritesNothingOrLoadsTheSessionProfile) {
    if (!modelled())
        GTEST_SKIP() << os::testing::unsupportedReason();
    os::testing::denyRegistryKey("HKEY_USERS\\" + os::testing::processUserSid());
    PersistValues values;
    values.setText("A", "1");
    // With the default factory an unreachable user hive makes the write do nothing, and the caller
    // gets no sign of it.
    EXPECT_NO_THROW(PersistTree(group_).write(values, PersistUser));

    // A session factory falls back to the session user's profile; without a user there it
    // fails with message 49.
    win32::SessionUserImpersonatorFactory factory(1);
    const PersistTreeState state({"Software", "Vextrel", group_}, {}, &factory, 0);
    os::testing::setNoConsoleUser();
    try {
        state.write(values, PersistUser);
        FAIL() << "profile fallback without a user";
    } catch (const SystemMessageException& error) {
        EXPECT_EQ(error.getMessageId(), 49u);
    }
}

TEST_F(PersistTreeTest, ValueWatchIgnoresNewSubkeys) {
    // The key has to exist before arming, since arm throws PersistBadAccess for a missing one.
    reg::closeKey(machineKey());
    PersistWatch watch(PersistMachine, {group_});
    // Construction opens nothing; the key is held from arm until close.
    EXPECT_FALSE(watch.isOpen());
    watch.arm(2, false);
    EXPECT_TRUE(watch.isOpen());
    reg::closeKey(machineKey("NewSubkey"));
    // This wait is expected to run out, so its limit is time the test really spends. The longer
    // limit below is used up only when the change goes unnoticed.
    EXPECT_FALSE(watch.wait(300000));
    PersistValues values;
    values.setText("Changed", "yes");
    PersistTree(group_).write(values, PersistMachine);
    EXPECT_TRUE(watch.wait(10000000));
    watch.close();
    EXPECT_FALSE(watch.isOpen());
}

TEST_F(PersistTreeTest, UserWatchWatchesTheLoggedOnUsersHive) {
    if (!modelled())
        GTEST_SKIP() << os::testing::unsupportedReason();
    os::testing::setConsoleUser("S-1-5-21-21-22-23-1002", "erin");
    const PersistTree tree(group_);
    PersistValues values;
    values.setText("Start", "1");
    // The first write creates the user's key so that arm finds it. The second write, after arming,
    // is the change to be seen.
    tree.write(values, PersistUser);
    PersistWatch watch(PersistUser, {group_});
    watch.arm(7, true);
    values.setText("Start", "2");
    tree.write(values, PersistUser);
    EXPECT_TRUE(watch.wait(10000000));
    reg::deleteTree(reg::hiveKey(reg::Hive::Users), "S-1-5-21-21-22-23-1002\\Software\\Vextrel");
}

TEST_F(PersistTreeTest, WatchOfAMissingKeyOrAFailedRegistrationThrows) {
    PersistWatch missing(PersistMachine, {group_ + "Absent"});
    EXPECT_THROW(missing.arm(2, false), PersistBadAccess);
    EXPECT_FALSE(missing.isOpen());
    // Returns instead of skipping, because the missing-key half above has already been checked on
    // this platform.
    if (!modelled())
        return;
    reg::closeKey(machineKey());
    os::testing::failRegistryNotifications(true);
    PersistWatch failing(PersistMachine, {group_});
    EXPECT_THROW(failing.arm(2, false), PersistBadAccess);
    // Here the key exists and only the registration fails, so arm must leave the watch closed on
    // this path as well.
    EXPECT_FALSE(failing.isOpen());
}

} // namespace
} // namespace vx::sys
