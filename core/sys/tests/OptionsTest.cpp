/*
 * Checks options against a store over the registry: loading, command-line parsing, saving and the
 * help text. An option remembers the origin of its value, and that origin drives saving: a default
 * or a loaded value is not written, one set by the program is. A store opened per user prefers the
 * user's side, falls back to the machine's, and writes to the user's side unless the option is
 * machine-only. The cases seed the registry, open a store, and read results back with stored(),
 * which goes round the store under test.
 */
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/option/Map.h"
#include "core/sys/option/MultiOption.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/settings/GroupOption.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>

namespace vx::sys::option {
namespace {

namespace reg = os::registry;

// A settings group of its own, with values seeded straight into the registry.
class OptionsTest : public ::testing::Test {
protected:
    // The counter keeps cases of one process apart even when the clock repeats; the clock part
    // makes a clash between processes unlikely.
    void SetUp() override {
        static std::atomic<int> counter{0};
        group_ =
            "VxOptionsTest" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000) +
            "_" + std::to_string(counter++);
    }
    void TearDown() override {
        reg::deleteTree(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\" + group_);
        reg::deleteTree(reg::hiveKey(reg::Hive::CurrentUser), "Software\\Vextrel\\" + group_);
    }

    // An empty subKey writes into the group's own key. A failing ASSERT leaves just this helper,
    // and the calling case goes on with the value missing.
    void seed(reg::Hive hive, const std::string& subKey, const std::string& name,
              const std::string& text) {
        reg::Key key = nullptr;
        const std::string path =
            "Software\\Vextrel\\" + group_ + (subKey.empty() ? "" : "\\" + subKey);
        ASSERT_EQ(reg::createKey(reg::hiveKey(hive), path, reg::KeyAllAccess, false, key), 0u);
        ASSERT_EQ(reg::setValue(key, name, reg::RegSz, text.c_str(),
                                static_cast<std::uint32_t>(text.size())),
                  0u);
        reg::closeKey(key);
    }
    // The group's (or subgroup's) values on one side, as the registry holds them now.
    PersistValues stored(PersistFlags flags, const std::string& subgroup = {}) {
        PersistValues values;
        PersistTree(group_ + (subgroup.empty() ? "" : "/" + subgroup)).read(values, flags);
        return values;
    }

    os::testing::ScopedSystemRoot root_;
    std::string group_;
};

TEST_F(OptionsTest, BoolLoadsItsTextsAndSavesYes) {
    const std::pair<const char*, bool> cases[] = {
        {"yes", true}, {"True", true}, {"1", true}, {"no", false}, {"0", false}, {"", false},
    };
    for (const auto& [text, expected] : cases)
        seed(reg::Hive::LocalMachine, "", std::string("B_") + text, text);
    RegistryDataStore store(group_, false);
    for (const auto& [text, expected] : cases) {
        // Starting from the opposite of the expected value means that a load that did nothing
        // fails the check.
        Bool option(std::string("B_") + text, !expected, "");
        option.load(store);
        EXPECT_EQ(option.get(), expected) << text;
        EXPECT_EQ(option.getOrigin(), MachineStore);
    }
    Bool programs("Programs", false, "");
    programs.set(true);
    programs.save(store);
    // Several spellings load as true, but saving a true value writes yes.
    EXPECT_EQ(stored(PersistMachine).getString("Programs"), "yes");

    Flag flag("Switch", "");
    flag.set(false);
    flag.save(store);
    EXPECT_EQ(stored(PersistMachine).getString("Switch"), "no");
    Flag loaded("Switch", "");
    seed(reg::Hive::LocalMachine, "", "Switch", "Yes");
    RegistryDataStore again(group_, false);
    loaded.load(again);
    EXPECT_TRUE(loaded.get());
    EXPECT_EQ(loaded.commandLineText(), "-Switch");
}

TEST_F(OptionsTest, IntLoadsDecimalOrHexadecimalButParsesLiterals) {
    // Stored numbers are decimal unless they begin with 0x: 010 is 10, and -0X1f is -(16 + 15) =
    // -31. Reading stops at the first character that does not fit, so "24 pixels" gives 24 and 0xg
    // gives 0, and values out of range settle at the nearest limit.
    const std::pair<const char*, std::int32_t> stored[] = {
        {"0x10", 16},   {" -0X1f", -31},
        {"0x", 0},      {"0xg", 0},
        {"010", 10},    {"24 pixels", 24},
        {"abc", 0},     {"0x7fffffffff", INT32_MAX},
        {"\t0x18", 24}, {"-99999999999", INT32_MIN},
    };
    for (std::size_t i = 0; i < std::size(stored); ++i)
        seed(reg::Hive::LocalMachine, "", "Value" + std::to_string(i), stored[i].first);
    RegistryDataStore store(group_, false);
    for (std::size_t i = 0; i < std::size(stored); ++i) {
        // The default 5 is none of the expected values, so text without a number shows up as 0 and
        // not as a kept default.
        Int loaded("Value" + std::to_string(i), 5, "", "n");
        loaded.load(store);
        EXPECT_EQ(loaded.get(), stored[i].second) << stored[i].first;
        EXPECT_EQ(loaded.getOrigin(), MachineStore);
    }

    // On the command line a leading 0 means octal, so 010 is 8 here and 10 in the store.
    const std::pair<const char*, std::int32_t> literals[] = {
        {"0x10", 16}, {"010", 8}, {"  -12", -12}, {"abc", 0}, {"99999999999", INT32_MAX}};
    for (const auto& [text, expected] : literals) {
        Int option("Value", 5, "", "n");
        const char* args[] = {"-Value", text};
        std::int32_t count = 2;
        option.parseArgs(count, args);
        // count goes in as the number of arguments at hand and comes back as the number used, here
        // the switch and its value.
        EXPECT_EQ(count, 2);
        EXPECT_EQ(option.get(), expected) << text;
        EXPECT_EQ(option.getOrigin(), CommandLine);
    }
    // A switch without its value uses up nothing and leaves the option at its default.
    Int missing("Value", 5, "", "n");
    const char* alone[] = {"-Value"};
    std::int32_t count = 1;
    missing.parseArgs(count, alone);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(missing.getOrigin(), Default);
}

TEST_F(OptionsTest, EveryOriginAsEachStoreSeesIt) {
    seed(reg::Hive::LocalMachine, "", "Both", "machine");
    seed(reg::Hive::CurrentUser, "", "Both", "user");
    seed(reg::Hive::LocalMachine, "", "MachineOnly", "machine");
    for (const bool perUser : {false, true}) {
        RegistryDataStore store(group_, perUser);
        String both("Both", "default", "", "");
        EXPECT_EQ(both.getOrigin(), Default);
        both.load(store);
        EXPECT_EQ(both.getOrigin(), perUser ? UserStore : MachineStore);
        EXPECT_EQ(both.get(), perUser ? "user" : "machine");
        String absent("Absent", "default", "", "");
        absent.load(store);
        EXPECT_EQ(absent.getOrigin(), Default);
        // The store answers None for a missing value, while the option that asked keeps Default.
        EXPECT_EQ(store.get("Absent").origin, None);
        const char* args[] = {"-Both", "typed"};
        std::int32_t count = 2;
        // A later source replaces the one before: the store's value gives way to the typed text,
        // and that to set.
        both.parseArgs(count, args);
        EXPECT_EQ(both.getOrigin(), CommandLine);
        both.set("set");
        EXPECT_EQ(both.getOrigin(), Program);
    }
}

TEST_F(OptionsTest, MachineOnlyOptionsIgnoreTheUsersValue) {
    seed(reg::Hive::LocalMachine, "", "Directory", "C:\\machine");
    seed(reg::Hive::CurrentUser, "", "Directory", "C:\\user");
    RegistryDataStore store(group_, true);
    String directory("Directory", "", "", "path");
    // Sends both load and save to the machine's side although the store was opened per user; the
    // user's value stays as it was.
    directory.setMachineOnly(true);
    directory.load(store);
    EXPECT_EQ(directory.get(), "C:\\machine");
    EXPECT_EQ(directory.getOrigin(), MachineStore);
    directory.set("C:\\chosen");
    directory.save(store);
    EXPECT_EQ(stored(PersistMachine).getString("Directory"), "C:\\chosen");
    EXPECT_EQ(stored(PersistUser).getString("Directory"), "C:\\user");
}

TEST_F(OptionsTest, SaveWritesOnlyWhatTheProgramSet) {
    seed(reg::Hive::LocalMachine, "", "Loaded", "7");
    for (const bool perUser : {false, true}) {
        RegistryDataStore store(group_, perUser);
        Int loaded("Loaded", 0, "", "");
        loaded.load(store);
        // The name differs per pass, or the machine value written in the first pass would be found
        // by the checks of the second.
        const std::string name = perUser ? "FreshUser" : "FreshMachine";
        Int fresh(name, 3, "", "");
        loaded.save(store);
        fresh.save(store);
        EXPECT_FALSE(stored(perUser ? PersistUser : PersistMachine).has(name));
        fresh.set(4);
        fresh.save(store);
        EXPECT_EQ(stored(perUser ? PersistUser : PersistMachine).getString(name), "4");
        EXPECT_FALSE(stored(perUser ? PersistMachine : PersistUser).has(name));
    }
}

TEST_F(OptionsTest, CompositeSavesIntoASubkeyNamedAfterIt) {
    Composite group("Quality", "the quality settings");
    group.add(Int("Level", 1, "level", "n")).add(Bool("Fast", false, "fast"));
    RegistryDataStore store(group_, false);
    // Nothing has been set yet, so this save must not create the Quality subkey.
    group.save(store);
    EXPECT_FALSE(stored(PersistMachine).has("Quality"));
    group.getInt("Level")->set(9);
    group.getBool("Fast")->set(true);
    group.save(store);
    const PersistValues values = stored(PersistMachine, "Quality");
    EXPECT_EQ(values.entries().size(), 2u);
    EXPECT_EQ(values.getString("Level"), "9");
    EXPECT_EQ(values.getString("Fast"), "yes");
    // Lookup goes by name and type: Fast exists but is a Bool, so asking for an Int gives null.
    EXPECT_EQ(group.getInt("Fast"), nullptr);

    RegistryDataStore again(group_, false);
    Composite copy = group;
    // The 0 makes sure that the 9 below comes from the store; load replaces even a value set by
    // the program.
    copy.getInt("Level")->set(0);
    copy.load(again);
    EXPECT_EQ(copy.getInt("Level")->get(), 9);
    EXPECT_EQ(copy.getInt("Level")->getOrigin(), MachineStore);
    EXPECT_EQ(group.commandLineText(), "-Level 9 -Fast true ");

    group.remove(again);
    EXPECT_FALSE(stored(PersistMachine).has("Quality"));
}

TEST_F(OptionsTest, MapSaveRewritesTheWritingSideWithTheProgramsEntries) {
    seed(reg::Hive::CurrentUser, "Modules", "One", "yes");
    seed(reg::Hive::CurrentUser, "Modules", "Two", "no");
    seed(reg::Hive::LocalMachine, "Modules", "Machine", "yes");
    RegistryDataStore store(group_, true);
    Map<Bool> modules("Modules", "");
    modules.load(store);
    EXPECT_TRUE(modules.at("One").get());
    EXPECT_FALSE(modules.at("Two").get());
    EXPECT_EQ(modules.at("One").getOrigin(), UserStore);
    EXPECT_EQ(modules.at("Machine").getOrigin(), MachineStore);
    // An entry must be added before at is used on it, since at reports an unknown key.
    modules.addEntry("Three");
    modules.at("Three").set(true);
    modules.save(store);
    const PersistValues user = stored(PersistUser, "Modules");
    // One and Two were loaded from the user's side and not set by the program, so the rewrite
    // drops them and just Three remains. The machine's key is not touched.
    EXPECT_EQ(user.entries().size(), 1u);
    EXPECT_EQ(user.getString("Three"), "yes");
    EXPECT_EQ(stored(PersistMachine, "Modules").getString("Machine"), "yes");

    // An absent key is reported and answers an entry of its own instead of a missing object.
    assertion::AssertRecorder asserts;
    EXPECT_FALSE(modules.at("Absent").get());
    EXPECT_EQ(asserts.count(), 1u);
    Map<Bool> copy = modules;
    EXPECT_TRUE(copy.at("Three").get());
}

TEST_F(OptionsTest, ChildStoresExistOnlyForBranchesUntilCreated) {
    seed(reg::Hive::LocalMachine, "", "ValueOnly", "x");
    RegistryDataStore store(group_, false);
    // ValueOnly is a value and not a key, so there is no child to answer.
    EXPECT_EQ(store.child("ValueOnly", false), nullptr);
    DataStore* created = store.child("NewGroup", true);
    ASSERT_NE(created, nullptr);
    std::vector<std::string> names;
    created->valueNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(store.child("NewGroup", false), created);
    names.clear();
    store.childNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"NewGroup"});
}

// A store that has values but cannot make child groups.
class ChildlessStore : public DataStore {
public:
    // Refuses even when asked to create, which drives callers into their failure path.
    DataStore* child(const std::string&, bool) override { return nullptr; }
    void reload() override {}
    void valueNames(std::vector<std::string>&) override {}
    void childNames(std::vector<std::string>&) override {}
    Value get(const std::string&, Scope) override { return {}; }
    void set(const std::string&, const std::string&, Origin, Scope) override {}
    void remove(const std::string& name) override { removed.push_back(name); }
    std::vector<std::string> removed;
};

TEST_F(OptionsTest, BrokenContractsAreReportedAndTheCallGoesOn) {
    assertion::AssertRecorder asserts;
    struct Case {
        const char* name;
        std::function<void()> run;
        std::size_t reports;
    };
    const Case cases[] = {
        {"second child of a name in a composite",
         [] {
             Composite group("Group", "");
             // Through the base reference add answers the child just added, so the two can be
             // compared. The duplicate is reported and still answers an object of its own, while
             // lookup by name finds the first, with value 1.
             MultiOption& children = group;
             Option& first = children.add(Int("Level", 1, "", ""));
             Option& second = children.add(Int("Level", 2, "", ""));
             EXPECT_NE(&first, &second);
             EXPECT_EQ(group.getInt("Level")->get(), 1);
         },
         1},
        {"children of distinct names",
         [] { Composite("Group", "").add(Int("A", 1, "", "")).add(Int("B", 2, "", "")); }, 0},
        {"second member of a name in a command-line group",
         [] {
             GroupOption group("Setup", "", "");
             OptionInGroup<Flag> first(group, "silent", "");
             OptionInGroup<Flag> second(group, "silent", "");
             // Names differ by case, so Silent is no duplicate and adds no report.
             OptionInGroup<Flag> other(group, "Silent", "");
             group.parseCommandLine("-silent");
             EXPECT_TRUE(first.get());
             EXPECT_FALSE(second.get());
         },
         1},
        {"absent map key",
         [] {
             Map<Int> map("Map", "");
             map.addEntry("Present");
             map.at("Present").set(4);
             EXPECT_EQ(map.at("Present").get(), 4);
             // The first request for the missing key is reported and leaves an entry with 0; the
             // second finds that entry, so the count stays at 1.
             EXPECT_EQ(map.at("Absent").get(), 0);
             EXPECT_EQ(map.at("Absent").get(), 0) << "the answer is kept";
         },
         1},
        {"map saved into a store without child groups",
         [] {
             Map<Int> map("Map", "");
             map.addEntry("Entry");
             map.at("Entry").set(4);
             ChildlessStore store;
             map.save(store);
             EXPECT_EQ(store.removed, std::vector<std::string>{"Map"});
         },
         1},
        {"composite saved into a store without child groups",
         [] {
             Composite group("Group", "");
             group.add(Int("Level", 1, "", ""));
             ChildlessStore store;
             // Level still has its default, so there is nothing to write and nothing to report.
             group.save(store);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One recorder serves all the cases, so without this the counts would add up.
        asserts.clear();
        c.run();
        EXPECT_EQ(asserts.count(), c.reports);
    }
}

TEST(StringOption, JoinsQuotedTokensAndQuotesBlanks) {
    struct Case {
        std::vector<const char*> args;
        std::string value;
        std::int32_t consumed;
    };
    // Tokens are joined with one blank until one ends in a quote. In the third case none does, so
    // the opening quote stays in the value and all three arguments are used. A lone quote opens a
    // text too: with rest" after it, the value is a blank followed by rest.
    const Case cases[] = {
        {{"-Name", "\"two", "words\""}, "two words", 3},
        {{"-Name", "\"inside\""}, "inside", 2},
        {{"-Name", "\"never", "closed"}, "\"never closed", 3},
        {{"-Name", "plain", "next"}, "plain", 2},
        {{"-Name", "\"", "rest\""}, " rest", 3},
        {{"-Name", "\""}, "\"", 2},
    };
    for (const Case& c : cases) {
        String option("Name", "", "", "text");
        auto count = static_cast<std::int32_t>(c.args.size());
        option.parseArgs(count, c.args.data());
        EXPECT_EQ(option.get(), c.value) << c.args[1];
        EXPECT_EQ(count, c.consumed) << c.args[1];
    }
    // Quotes are put round the value when it holds a blank, so the text can be parsed again as one
    // value.
    String blank("Name", "a b", "", "");
    EXPECT_EQ(blank.valueText(), "\"a b\"");
    EXPECT_EQ(blank.commandLineText(), "-Name \"a b\"");
    String plain("Name", "ab", "", "");
    EXPECT_EQ(plain.valueText(), "ab");
}

TEST(OptionUsage, HelpStartsOneColumnAfterTheWidestSwitch) {
    Composite group("Group", "");
    group.add(Int("Count", 0, "how many", "n")).add(Bool("On", false, "switch"));
    Composite inner("Inner", "");
    inner.add(String("Path", "", "where", "p"));
    group.add(inner);
    const std::int32_t width = group.usageWidth();
    EXPECT_EQ(width, static_cast<std::int32_t>(std::string("-Count n ").size()));
    std::ostringstream out;
    // The width is 9: the 8 characters of "-Count n" and a blank. printUsage adds one more blank
    // after the padded switch, so two blanks follow "-Count n" and three follow "-Path p". The
    // width leaves out the indent, so the help of Inner sits two columns further right.
    group.printUsage(out, 0, static_cast<std::uint32_t>(width));
    EXPECT_EQ(out.str(), "\nGroup\n"
                         "-Count n  how many\n"
                         "-On       switch\n"
                         "\n  Inner\n"
                         "  -Path p   where\n");
}

} // namespace
} // namespace vx::sys::option
