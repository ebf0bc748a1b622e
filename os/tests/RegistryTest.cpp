/*
 * Exercises the registry calls on keys below a scratch path: creating, reading, enumerating,
 * deleting and watching them, then the ways they fail. Tests that damage the backend's files,
 * inject faults or impersonate a user need the modelled registry and are skipped elsewhere. Signal
 * counts notifications under a lock, so a test can wait for one whichever thread delivers it.
 * Results are compared as Windows error numbers, with 0 for success.
 */
#include "os/Error.h"
#include "os/Security.h"
#include "os/Sessions.h"
#include "os/tests/RegistryFixture.h"

#include "os/Thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

namespace vx::os::tests {
namespace {

using namespace registry;

Key currentUser() {
    return hiveKey(Hive::CurrentUser);
}

// Reads a value in two calls: the first passes no buffer and learns the size, the second fills the
// string. The bytes come back as stored, a terminating zero included, so callers compare with
// strings of explicit length. A failing call marks the test as failed but does not end it.
std::string readText(Key key, const std::string& name, std::uint32_t* typeOut = nullptr) {
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    EXPECT_EQ(queryValue(key, name, &type, nullptr, &size), 0u) << name;
    std::string data(size, '\0');
    EXPECT_EQ(queryValue(key, name, &type, data.data(), &size), 0u) << name;
    // The second call sets the size again, and the string is cut to what was really read.
    data.resize(size);
    if (typeOut != nullptr)
        *typeOut = type;
    return data;
}

// Collects the calls of a notification callback.
class Signal {
public:
    // The callback holds a pointer to this object, so the Signal must outlive the registration;
    // the tests see their watched keys closed before it leaves scope.
    std::function<void()> callback() {
        return [this] {
            std::lock_guard guard(lock_);
            ++count_;
            changed_.notify_all();
        };
    }
    // Counts from the Signal's creation, not from this call, so a notification that arrived before
    // the wait still satisfies it. Answers false when the limit passes first.
    bool waitFor(int count, std::chrono::milliseconds limit) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard guard(lock_);
        return count_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST_F(RegistryTest, CreatesMissingParentsAndFindsKeysWithoutRegardToCase) {
    bool created = false;
    Key key = nullptr;
    // Nothing has made the scratch key yet, so this one call has to create it, Group and
    // MixedCase.
    ASSERT_EQ(
        createKey(currentUser(), base() + "\\Group\\MixedCase", KeyAllAccess, false, key, &created),
        0u);
    EXPECT_TRUE(created);
    closeKey(key);
    // The same path in other letters must find the existing key, which turns `created` from true
    // to false.
    ASSERT_EQ(
        createKey(currentUser(), base() + "\\GROUP\\mixedcase", KeyAllAccess, false, key, &created),
        0u);
    EXPECT_FALSE(created);
    closeKey(key);

    Key group = nullptr;
    ASSERT_EQ(openKey(currentUser(), base() + "\\group", KeyRead, group), 0u);
    char name[256];
    // Goes in as the buffer's size and comes back as the name's length, so it is set again before
    // the next call.
    std::uint32_t length = sizeof name;
    ASSERT_EQ(enumKey(group, 0, name, &length), 0u);
    // The name keeps the letters it was created with, not those of the later open.
    EXPECT_EQ(std::string(name, length), "MixedCase");
    length = sizeof name;
    // Index 1 is already past the end, which shows that the second spelling made no second key.
    EXPECT_EQ(enumKey(group, 1, name, &length), static_cast<std::uint32_t>(ErrorNoMoreItems));
    closeKey(group);

    EXPECT_EQ(openKey(currentUser(), base() + "\\Absent", KeyRead, key),
              static_cast<std::uint32_t>(ErrorFileNotFound));
}

TEST_F(RegistryTest, StringsKeepOrLackTheirTerminatingZeroAsWritten) {
    Key key = create("");
    // The size given decides what is stored: 3 bytes leave the terminating zero out, 4 take it in,
    // and the 6 of "ab\0cd" are five characters and the zero.
    ASSERT_EQ(setValue(key, "Bare", RegSz, "abc", 3), 0u);
    ASSERT_EQ(setValue(key, "Terminated", RegSz, "abc", 4), 0u);
    ASSERT_EQ(setValue(key, "Embedded", RegSz, "ab\0cd", 6), 0u);
    EXPECT_EQ(readText(key, "Bare"), std::string("abc"));
    EXPECT_EQ(readText(key, "Terminated"), std::string("abc\0", 4));
    // Written as "Embedded": value names, too, are found without regard to case.
    EXPECT_EQ(readText(key, "embedded"), std::string("ab\0cd\0", 6));

    // The wide family sees the UTF-16 text the registry keeps.
    std::uint32_t size = 0;
    ASSERT_EQ(queryValueWide(key, L"Terminated", nullptr, nullptr, &size), 0u);
    // Three letters and the zero, at two bytes each.
    EXPECT_EQ(size, 8u);
    unsigned char wide[8];
    // `size` still holds the 8 from the query above, which is also the buffer's size.
    ASSERT_EQ(queryValueWide(key, L"Terminated", nullptr, wide, &size), 0u);
    EXPECT_EQ(std::memcmp(wide, "a\0b\0c\0\0\0", 8), 0);
    closeKey(key);
}

TEST_F(RegistryTest, SmallBufferAnswersMoreDataWithTheSizeNeeded) {
    Key key = create("");
    const std::string text = "a text longer than eight bytes";
    ASSERT_EQ(
        setValue(key, "Long", RegSz, text.c_str(), static_cast<std::uint32_t>(text.size() + 1)),
        0u);
    char small[8];
    std::uint32_t size = sizeof small;
    std::uint32_t type = 0;
    // The text has 30 characters, so 31 bytes are needed and 8 offered. The failed call still
    // reports both the size and the type, which lets a caller allocate and ask again.
    EXPECT_EQ(queryValue(key, "Long", &type, small, &size),
              static_cast<std::uint32_t>(ErrorMoreData));
    EXPECT_EQ(size, text.size() + 1);
    EXPECT_EQ(type, RegSz);
    EXPECT_EQ(queryValue(key, "Missing", &type, nullptr, &size),
              static_cast<std::uint32_t>(ErrorFileNotFound));
    closeKey(key);
}

TEST_F(RegistryTest, OtherTypesReadAsRawBytes) {
    Key key = create("");
    const std::uint32_t number = 0xFFFFFFFF;
    const std::uint64_t wide = 0x0102030405060708ull;
    const char multi[] = "one\0two\0";
    const unsigned char binary[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(setValue(key, "Number", RegDword, &number, 4), 0u);
    ASSERT_EQ(setValue(key, "Wide", RegQword, &wide, 8), 0u);
    // The array has 9 bytes: two words of three letters, a zero after each, and the zero the
    // compiler adds, which closes the list.
    ASSERT_EQ(setValue(key, "Multi", RegMultiSz, multi, sizeof multi), 0u);
    ASSERT_EQ(setValue(key, "Binary", RegBinary, binary, sizeof binary), 0u);

    std::uint32_t type = 0;
    EXPECT_EQ(readText(key, "Number", &type), std::string(4, '\xFF'));
    EXPECT_EQ(type, RegDword);
    // Both sides are the number's bytes as they lie in memory, so the check does not depend on
    // byte order.
    EXPECT_EQ(readText(key, "Wide", &type), std::string(reinterpret_cast<const char*>(&wide), 8));
    EXPECT_EQ(type, RegQword);
    EXPECT_EQ(readText(key, "Multi", &type), std::string(multi, sizeof multi));
    EXPECT_EQ(type, RegMultiSz);
    EXPECT_EQ(readText(key, "Binary"), std::string(reinterpret_cast<const char*>(binary), 4));
    closeKey(key);
}

TEST_F(RegistryTest, EnumeratesValuesWithTheNameBufferRules) {
    Key key = create("");
    // Longer than the 256-byte name buffer used below.
    const std::string longName(300, 'n');
    ASSERT_EQ(setValue(key, "First", RegSz, "1", 2), 0u);
    ASSERT_EQ(setValue(key, longName, RegSz, "2", 2), 0u);
    ASSERT_EQ(setValue(key, "Third", RegDword, "\x03\0\0\0", 4), 0u);

    std::vector<std::string> names;
    std::vector<std::uint32_t> results;
    for (std::uint32_t index = 0;; ++index) {
        char name[256];
        std::uint32_t length = sizeof name;
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        // Passing no data buffer asks for the size alone, so ErrorMoreData can come only from the
        // name not fitting.
        const std::uint32_t result = enumValue(key, index, name, &length, &type, nullptr, &size);
        results.push_back(result);
        if (result == ErrorNoMoreItems)
            break;
        if (result == ErrorSuccess)
            names.push_back(std::string(name, length));
    }
    // The name that does not fit costs its own entry only: the next index still answers, and the
    // end is reported after three values.
    EXPECT_EQ(results, (std::vector<std::uint32_t>{0, ErrorMoreData, 0, ErrorNoMoreItems}));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Third"}));
    closeKey(key);
}

TEST_F(RegistryTest, DeletesValuesKeysAndTrees) {
    Key key = create("");
    // Makes Parent on the way. The handle stays open on purpose, to be used after its key has been
    // deleted.
    Key leaf = create("Parent\\Child");
    ASSERT_EQ(setValue(leaf, "V", RegSz, "x", 2), 0u);
    ASSERT_EQ(setValue(key, "Value", RegSz, "x", 2), 0u);

    EXPECT_EQ(deleteValue(key, "Value"), 0u);
    EXPECT_EQ(deleteValue(key, "Value"), static_cast<std::uint32_t>(ErrorFileNotFound));
    // A key with subkeys is not deleted by deleteKey; Parent still holds Child. deleteTree below
    // takes both, and finds them by a name in other letters.
    EXPECT_EQ(deleteKey(key, "Parent"), static_cast<std::uint32_t>(ErrorAccessDenied));
    EXPECT_EQ(deleteKey(key, "Absent"), static_cast<std::uint32_t>(ErrorFileNotFound));
    EXPECT_EQ(deleteTree(key, "parent"), 0u);
    Key gone = nullptr;
    EXPECT_EQ(openKey(key, "Parent", KeyRead, gone), static_cast<std::uint32_t>(ErrorFileNotFound));
    // A handle to a deleted key stays valid but reaches nothing.
    EXPECT_EQ(setValue(leaf, "V", RegSz, "y", 2), static_cast<std::uint32_t>(ErrorKeyDeleted));
    closeKey(leaf);

    // The counterpart to Parent: without subkeys, deleteKey is enough.
    Key empty = create("Empty");
    closeKey(empty);
    EXPECT_EQ(deleteKey(key, "Empty"), 0u);
    closeKey(key);
}

TEST_F(RegistryTest, HandleAccessLimitsWhatItMayDo) {
    Key writable = create("");
    ASSERT_EQ(setValue(writable, "V", RegSz, "x", 2), 0u);
    closeKey(writable);
    Key readOnly = nullptr;
    ASSERT_EQ(openKey(currentUser(), base(), KeyRead, readOnly), 0u);
    // The refusal comes from the rights the handle was opened with, as the same user wrote this
    // value a moment ago.
    EXPECT_EQ(setValue(readOnly, "V", RegSz, "y", 2),
              static_cast<std::uint32_t>(ErrorAccessDenied));
    // The refused write must have changed nothing, so the text is still "x".
    EXPECT_EQ(readText(readOnly, "V"), std::string("x\0", 2));
    closeKey(readOnly);
    Key writeOnly = nullptr;
    ASSERT_EQ(openKey(currentUser(), base(), KeyWrite, writeOnly), 0u);
    std::uint32_t size = 0;
    // KeyWrite brings no right to read, and asking only for the size counts as reading.
    EXPECT_EQ(queryValue(writeOnly, "V", nullptr, nullptr, &size),
              static_cast<std::uint32_t>(ErrorAccessDenied));
    closeKey(writeOnly);
}

// A closed key handle is refused by every call (6), closing it again included, and never followed.
TEST_F(RegistryTest, AClosedKeyHandleIsRefusedByEveryCall) {
    Key stale = create("Closed");
    ASSERT_EQ(closeKey(stale), 0u);
    {
        char name[16] = {};
        std::uint32_t nameLength = sizeof name;
        std::uint32_t size = 0;
        Key opened = nullptr;
        // The key has no value "V", yet the answer must be ErrorInvalidHandle and not
        // ErrorFileNotFound: the handle is judged before the name is looked up.
        const std::uint32_t results[] = {
            closeKey(stale),
            queryValue(stale, "V", nullptr, nullptr, &size),
            setValue(stale, "V", RegSz, "x", 2),
            enumKey(stale, 0, name, &nameLength),
            openKey(stale, "", KeyRead, opened),
            createKey(stale, "Sub", KeyAllAccess, false, opened),
            deleteValue(stale, "V"),
            deleteTree(stale, ""),
            notifyChange(stale, false, NotifyLastSet, [] {}),
        };
        for (const std::uint32_t result : results)
            EXPECT_EQ(result, static_cast<std::uint32_t>(ErrorInvalidHandle));
    }
    // Closing a predefined handle does nothing, and it stays usable.
    EXPECT_EQ(closeKey(currentUser()), 0u);
    Key again = nullptr;
    ASSERT_EQ(openKey(currentUser(), base(), KeyRead, again), 0u);
    closeKey(again);
}

TEST_F(RegistryTest, VolatileKeysHoldOnlyVolatileChildrenAndVanishAtRestart) {
    // Makes the scratch key as a lasting one first, so that the volatile creation below does not
    // have to make it as a missing parent.
    closeKey(create(""));
    Key key = create("Volatile", KeyAllAccess, true);
    Key child = nullptr;
    // A lasting child would outlive its volatile parent, so it is refused with 1021
    // (ERROR_CHILD_MUST_BE_VOLATILE); a volatile one in the same place is accepted.
    EXPECT_EQ(createKey(key, "Lasting", KeyAllAccess, false, child), 1021u);
    ASSERT_EQ(createKey(key, "AlsoVolatile", KeyAllAccess, true, child), 0u);
    closeKey(child);
    closeKey(key);
    Key lasting = create("Lasting");
    closeKey(lasting);
    // A restart can be simulated only in the model, so elsewhere the test ends with the checks
    // above.
    if (!modelled())
        return;
    ASSERT_TRUE(testing::simulateRestart());
    Key found = nullptr;
    EXPECT_EQ(openKey(currentUser(), base() + "\\Volatile", KeyRead, found),
              static_cast<std::uint32_t>(ErrorFileNotFound));
    // Shows that the restart dropped the volatile key alone and not the whole scratch area.
    ASSERT_EQ(openKey(currentUser(), base() + "\\Lasting", KeyRead, found), 0u);
    closeKey(found);
}

TEST_F(RegistryTest, ValueFilterFiresOnValueChangesOnly) {
    Key key = create("Watched");
    // Registered before the name watcher, so that a delivery of the subkey change to it would
    // come first, while the value is not there yet.
    Signal values;
    // Tells which change fired the callback: false means it ran before the value was written, so
    // for the new subkey.
    std::atomic<bool> sawValue{false};
    const auto onValue = values.callback();
    ASSERT_EQ(notifyChange(key, true, NotifyLastSet,
                           [&] {
                               std::uint32_t size = 0;
                               sawValue = queryValue(key, "Changed", nullptr, nullptr, &size) == 0;
                               onValue();
                           }),
              0u);
    // Its own handle: a key handle carries one pending notification on Windows.
    Key nameWatch = create("Watched");
    Signal names;
    ASSERT_EQ(notifyChange(nameWatch, true, NotifyName, names.callback()), 0u);
    Key sub = create("Watched\\NewSubkey");
    closeKey(sub);
    // Waiting for the name watcher makes sure the subkey change has been delivered before the
    // value is written; otherwise a wrong firing could hide behind the right one.
    ASSERT_TRUE(names.waitFor(1, std::chrono::seconds(10)));
    ASSERT_EQ(setValue(key, "Changed", RegSz, "x", 2), 0u);
    EXPECT_TRUE(values.waitFor(1, std::chrono::seconds(10)));
    EXPECT_TRUE(sawValue.load()) << "fired for the subkey";
    // One change per registration.
    ASSERT_EQ(setValue(key, "Changed", RegSz, "y", 2), 0u);
    closeKey(nameWatch);
    closeKey(key);
    // Counted after the keys are closed, since closing waits for callbacks still in progress.
    EXPECT_EQ(values.count(), 1);
}

// A write whose hive cannot be saved answers 29 and leaves nothing of itself.
TEST_F(RegistryTest, AWriteThatCannotBeSavedFails) {
    if (!modelled())
        GTEST_SKIP() << testing::unsupportedReason();
    Key key = create("Saved");
    // The backend replaces a hive file through a new file beside it, named after the process.
    const std::filesystem::path newFile =
        std::filesystem::path(root_->path()) / "registry" /
        ("HKEY_USERS.reg.tmp" + std::to_string(currentProcessId()));
    struct Case {
        const char* label;
        // Puts an obstacle at the path where the backend wants to write its new file.
        void (*block)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"a directory in the way",
         [](const std::filesystem::path& path) {
             // A folder cannot be opened as a file, and with something inside it a plain remove
             // does not clear it away either.
             std::filesystem::create_directories(path / "inside");
         }},
        {"a full disk",
         [](const std::filesystem::path& path) {
             // Opening /dev/full works and writing to it fails for lack of space, so this case
             // reaches the errors that come after a successful open.
             std::filesystem::create_symlink("/dev/full", path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Key sub = nullptr;
        std::uint32_t size = 0;
        const std::function<std::uint32_t()> writes[] = {
            [&] { return setValue(key, "V", RegSz, "x", 2); },
            [&] { return createKey(key, "Sub", KeyAllAccess, false, sub); },
            // An open that has to make the user's classes root saves it or fails.
            [&] {
                security::Token process = nullptr;
                EXPECT_TRUE(security::openProcessToken(process));
                Key classes = nullptr;
                const std::uint32_t result = openUserClassesRoot(process, KeyRead, classes);
                closeHandle(process);
                return result;
            },
        };
        for (const auto& write : writes) {
            // The obstacle is set up anew for each write, so no attempt depends on what the one
            // before left at that path.
            c.block(newFile);
            EXPECT_EQ(write(), static_cast<std::uint32_t>(ErrorWriteFault));
            // For the symbolic link this removes the link, not the device it points to.
            std::filesystem::remove_all(newFile);
        }
        // Asked through the handle that made the failed writes: a change kept in memory although
        // the save failed would show here.
        EXPECT_EQ(queryValue(key, "V", nullptr, nullptr, &size),
                  static_cast<std::uint32_t>(ErrorFileNotFound));
        EXPECT_EQ(openKey(key, "Sub", KeyRead, sub), static_cast<std::uint32_t>(ErrorFileNotFound));
    }
    // With the path free the same write succeeds, so the failures above came from the obstacle.
    EXPECT_EQ(setValue(key, "V", RegSz, "x", 2), 0u);
    closeKey(key);
}

// Windows takes any character but "\" in a key name and any at all in a value name; a name with
// a line break or another control character is one name, also once the registry was stored and
// read again.
TEST_F(RegistryTest, NamesWithControlCharactersStayOneName) {
    // Stored without escaping, the first name would end its line and open a section with a value
    // of its own below HKEY_USERS\Other. The third looks partly like an escape sequence and must
    // come back exactly as given.
    const std::string names[] = {
        "line\nbreak]\n[HKEY_USERS\\Other\\Software]\n\"Evil\"=\"1\"",
        "return\rtab\tescape\x1b",
        "quote\" percent %000a",
    };
    Key key = create("Names");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(
            setValue(key, name, RegSz, name.c_str(), static_cast<std::uint32_t>(name.size() + 1)),
            0u);
        Key sub = nullptr;
        // A key name cannot hold a backslash, so the name is cut before the first one: the first
        // becomes "line\nbreak]\n[HKEY_USERS". Without a backslash, find answers npos and substr
        // takes the whole name.
        ASSERT_EQ(createKey(key, name.substr(0, name.find('\\')), KeyAllAccess, false, sub), 0u);
        closeKey(sub);
    }
    closeKey(key);
    if (modelled()) {
        ASSERT_TRUE(testing::simulateRestart()); // read again from the stored hive
    }
    ASSERT_EQ(openKey(currentUser(), base() + "\\Names", KeyRead, key), 0u);
    // In the order they were set here; wine enumerates them by name.
    std::set<std::string> enumerated;
    for (std::uint32_t index = 0; index < 3; ++index) {
        char name[256];
        std::uint32_t length = sizeof name;
        ASSERT_EQ(enumValue(key, index, name, &length, nullptr, nullptr, nullptr), 0u);
        enumerated.insert(std::string(name, length));
    }
    EXPECT_EQ(enumerated, std::set<std::string>(std::begin(names), std::end(names)));
    for (const std::string& valueName : names)
        EXPECT_EQ(readText(key, valueName), valueName + '\0');
    char name[256];
    std::uint32_t length = sizeof name;
    // A name that had been split while stored or read would turn up as a fourth value.
    EXPECT_EQ(enumValue(key, 3, name, &length, nullptr, nullptr, nullptr), ErrorNoMoreItems);
    for (const std::string& keyName : names) {
        Key sub = nullptr;
        EXPECT_EQ(openKey(key, keyName.substr(0, keyName.find('\\')), KeyRead, sub), 0u);
        closeKey(sub);
    }
    length = sizeof name;
    EXPECT_EQ(enumKey(key, 3, name, &length), ErrorNoMoreItems);
    closeKey(key);
    Key other = nullptr;
    // The section spelled out inside the first name must not have become a key.
    EXPECT_EQ(openKey(hiveKey(Hive::Users), "Other", KeyRead, other), ErrorFileNotFound);
}

// A hive file that cannot be read, or reads as no hive, fails every call that needs it and is
// left as it was: nothing is saved over it. Once it reads again, so does every call.
TEST_F(RegistryTest, AHiveFileThatDoesNotReadFailsTheCallsAndStaysAsItWas) {
    if (!modelled())
        GTEST_SKIP() << testing::unsupportedReason();
    Key key = create("Kept");
    ASSERT_EQ(setValue(key, "Value", RegSz, "kept", 5), 0u);
    const std::filesystem::path file =
        std::filesystem::path(root_->path()) / "registry" / "HKEY_USERS.reg";
    const auto contentOf = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string saved = contentOf(file);
    // Makes sure the value is already in the file as text, so that replacing the file really
    // changes what the calls have to read.
    ASSERT_NE(saved.find("\"Value\"=\"kept\""), std::string::npos);
    const auto put = [](const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    // A dword has at most eight hexadecimal digits; a reader that stopped after them would miss
    // the rest of the line.
    const std::string corrupt = "\"Value\"=dword:123456789zz\n";
    // Three of the texts are the good hive with one bad line at its end, so a reader that keeps
    // what it understood so far would wrongly pass. The empty file is written as a single line
    // break because an empty text already means the folder.
    const struct {
        const char* label;
        std::string text; // empty: a folder in the file's place
        std::uint32_t error;
    } cases[] = {
        {"a number with more after it", saved + corrupt, ErrorBadfile},
        {"a byte with a sign", saved + "\"Other\"=hex:-1\n", ErrorBadfile},
        {"no header line", saved.substr(saved.find('\n') + 1), ErrorBadfile},
        {"a line of nothing known", saved + "garbage\n", ErrorBadfile},
        {"an empty file", "\n", ErrorBadfile},
        {"a file that cannot be read", "", ErrorRegistryIoFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The file has to go first, as a folder cannot be created over it.
        std::filesystem::remove(file);
        if (c.text.empty())
            std::filesystem::create_directory(file);
        else
            put(file, c.text);
        std::uint32_t size = 0;
        Key other = nullptr;
        // Had the hive been taken for empty, this write would succeed and save "lost" over the
        // file; the comparison below would then notice it.
        EXPECT_EQ(setValue(key, "Value", RegSz, "lost", 5), c.error);
        EXPECT_EQ(queryValue(key, "Value", nullptr, nullptr, &size), c.error);
        EXPECT_EQ(createKey(key, "New", KeyAllAccess, false, other), c.error);
        EXPECT_EQ(openKey(currentUser(), base(), KeyRead, other), c.error);
        EXPECT_EQ(deleteTree(currentUser(), base()), c.error);
        EXPECT_EQ(notifyChange(key, false, NotifyLastSet, [] {}), c.error);
        if (c.text.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(file));
            std::filesystem::remove(file);
        } else {
            EXPECT_EQ(contentOf(file), c.text);
        }
        // Puts the good text back, which also readies the file for the next case. `key` was opened
        // before the damage and must work again without being reopened.
        put(file, saved);
        EXPECT_EQ(readText(key, "Value"), std::string("kept", 5));
    }
    closeKey(key);
}

// The lock that keeps the processes apart is taken, or nothing is done.
TEST_F(RegistryTest, ALockThatCannotBeTakenFailsTheCall) {
    if (!modelled())
        GTEST_SKIP() << testing::unsupportedReason();
    Key key = create("Locked");
    const std::filesystem::path lock =
        std::filesystem::path(root_->path()) / "registry" / "registry.lock";
    std::filesystem::remove(lock);
    // A folder in the lock file's place cannot be opened for writing, so the lock cannot be taken.
    std::filesystem::create_directory(lock);
    Key other = nullptr;
    std::uint32_t size = 0;
    EXPECT_EQ(setValue(key, "Value", RegSz, "x", 2),
              static_cast<std::uint32_t>(ErrorRegistryIoFailed));
    EXPECT_EQ(queryValue(key, "Value", nullptr, nullptr, &size),
              static_cast<std::uint32_t>(ErrorRegistryIoFailed));
    EXPECT_EQ(createKey(key, "Sub", KeyAllAccess, false, other),
              static_cast<std::uint32_t>(ErrorRegistryIoFailed));
    EXPECT_EQ(openKey(currentUser(), base(), KeyRead, other),
              static_cast<std::uint32_t>(ErrorRegistryIoFailed));
    std::filesystem::remove(lock);
    EXPECT_EQ(queryValue(key, "Value", nullptr, nullptr, &size), ErrorFileNotFound)
        << "nothing was written unlocked";
    EXPECT_EQ(setValue(key, "Value", RegSz, "x", 2), 0u);
    closeKey(key);
}

// A watch belongs to its key, not to the thread that armed it: it neither fires nor ends when
// that thread ends.
TEST_F(RegistryTest, AWatchOutlivesTheThreadThatArmedIt) {
    Key key = create("Armed");
    Signal signal;
    // Joined at once, so the arming thread has ended before the first wait begins.
    std::thread([&] {
        EXPECT_EQ(notifyChange(key, false, NotifyLastSet, signal.callback()), 0u);
    }).join();
    // Windows itself ends a plain registry notification with its thread, which would show here as
    // a call without any change.
    EXPECT_FALSE(signal.waitFor(1, std::chrono::milliseconds(500)))
        << "fired as the arming thread ended";
    // The same registration is still armed: one change now has to fire it.
    ASSERT_EQ(setValue(key, "Value", RegSz, "x", 2), 0u);
    EXPECT_TRUE(signal.waitFor(1, std::chrono::seconds(10)));
    closeKey(key);
}

// Closing a key waits for its callbacks in progress, but not for the one that closes it.
TEST_F(RegistryTest, ACallbackMayCloseItsOwnKey) {
    Key key = create("SelfClosing");
    // A second handle to the same key, so that the write does not run on the handle the callback
    // closes.
    Key writer = create("SelfClosing");
    Signal signal;
    const auto done = signal.callback();
    // Starts with a value that is not success, so a callback that never ran cannot pass for a
    // successful close.
    std::atomic<std::uint32_t> closed{0xFFFF};
    ASSERT_EQ(notifyChange(key, false, NotifyLastSet,
                           [&] {
                               // The result is stored before the signal is given, so it is there
                               // once waitFor returns.
                               closed = closeKey(key);
                               done();
                           }),
              0u);
    ASSERT_EQ(setValue(writer, "Value", RegSz, "x", 2), 0u);
    EXPECT_TRUE(signal.waitFor(1, std::chrono::seconds(10))) << "closeKey did not return";
    EXPECT_EQ(closed.load(), 0u);
    std::uint32_t size = 0;
    // The close made inside the callback was a real one: the handle is refused afterwards.
    EXPECT_EQ(queryValue(key, "Value", nullptr, nullptr, &size),
              static_cast<std::uint32_t>(ErrorInvalidHandle));
    closeKey(writer);
}

// A test's system root holds machine settings of its own: what is written there stays there,
// and an inner root neither sees the outer one's settings nor leaves its own behind.
TEST(SystemRoot, HoldsMachineSettingsOfItsOwn) {
    const std::string path = "Software\\VxOsTestRoot";
    // Answers the error of the open, or 0 with the value in `text`; when the key is missing,
    // `text` keeps what it held.
    const auto valueIn = [&](std::string& text) {
        Key key = nullptr;
        const std::uint32_t opened = openKey(hiveKey(Hive::LocalMachine), path, KeyRead, key);
        if (opened != 0)
            return opened;
        text = readText(key, "Value");
        closeKey(key);
        return 0u;
    };
    // ASSERT_EQ leaves only this lambda when it fails, and the test goes on after the call.
    const auto write = [&](const std::string& text) {
        Key key = nullptr;
        ASSERT_EQ(createKey(hiveKey(Hive::LocalMachine), path, KeyAllAccess, false, key), 0u);
        EXPECT_EQ(setValue(key, "Value", RegSz, text.c_str(),
                           static_cast<std::uint32_t>(text.size() + 1)),
                  0u);
        closeKey(key);
    };
    // Lies around the whole test, so the last check looks into a fresh root and not into whatever
    // was in force before.
    const testing::ScopedSystemRoot surrounding;
    std::string text;
    {
        const testing::ScopedSystemRoot outer;
        write("outer");
        {
            const testing::ScopedSystemRoot inner;
            EXPECT_EQ(valueIn(text), static_cast<std::uint32_t>(ErrorFileNotFound));
            write("inner");
            EXPECT_EQ(valueIn(text), 0u);
            // The length 6 takes in the terminating zero that was stored with the text.
            EXPECT_EQ(text, std::string("inner", 6));
        }
        // With the inner root gone, the outer one is in force again and still has its own value
        // under the same path.
        EXPECT_EQ(valueIn(text), 0u);
        EXPECT_EQ(text, std::string("outer", 6));
        EXPECT_EQ(deleteTree(hiveKey(Hive::LocalMachine), path), 0u);
    }
    EXPECT_EQ(valueIn(text), static_cast<std::uint32_t>(ErrorFileNotFound))
        << "written outside its root";
}

TEST_F(RegistryTest, NameFilterWatchesTheSubtreeWhenAsked) {
    Key key = create("Tree");
    Key inner = create("Tree\\Inner");
    Signal keyOnly;
    Signal subtree;
    ASSERT_EQ(notifyChange(key, false, NotifyName, keyOnly.callback()), 0u);
    Key second = nullptr;
    // An empty path opens the same key once more, which gives the second watch a handle of its
    // own.
    ASSERT_EQ(openKey(key, "", KeyRead, second), 0u);
    ASSERT_EQ(notifyChange(second, true, NotifyName, subtree.callback()), 0u);
    // Lies two levels below Tree, so only the watch on the subtree may hear of it.
    Key deep = create("Tree\\Inner\\Deep");
    closeKey(deep);
    EXPECT_TRUE(subtree.waitFor(1, std::chrono::seconds(10)));
    // Asked after the subtree watch has fired for the same change, when a wrong delivery to this
    // one is likely to have come as well.
    EXPECT_EQ(keyOnly.count(), 0);
    // A direct child this time. The first watch has not been used up by Deep, so it must fire now.
    Key direct = create("Tree\\Direct");
    closeKey(direct);
    EXPECT_TRUE(keyOnly.waitFor(1, std::chrono::seconds(10)));
    closeKey(second);
    closeKey(inner);
    closeKey(key);
}

TEST_F(RegistryTest, CurrentUserFollowsTheImpersonatedUser) {
    if (!modelled())
        GTEST_SKIP() << testing::unsupportedReason();
    testing::setConsoleUser("S-1-5-21-3-3-3-2001", "carol");
    security::Token token = nullptr;
    ASSERT_TRUE(sessions::queryUserToken(sessions::activeConsoleSessionId(), token));
    ASSERT_TRUE(security::impersonateLoggedOnUser(token));
    Key root = nullptr;
    // Opened while impersonating, so the handle leads to the other user's hive, and it keeps doing
    // so after the revert on the next line.
    ASSERT_EQ(openCurrentUser(KeyAllAccess, root), 0u);
    security::revertToSelf();
    Key key = nullptr;
    ASSERT_EQ(createKey(root, "Software\\Carol", KeyAllAccess, false, key), 0u);
    closeKey(key);
    closeKey(root);
    closeHandle(token);

    // The same key seen from HKEY_USERS, where the user's hive stands under her SID.
    ASSERT_EQ(openKey(hiveKey(Hive::Users), "S-1-5-21-3-3-3-2001\\Software\\Carol", KeyRead, key),
              0u);
    closeKey(key);
    // The process's own user must not have received the key.
    EXPECT_EQ(openKey(currentUser(), "Software\\Carol", KeyRead, key),
              static_cast<std::uint32_t>(ErrorFileNotFound));
    // TearDown clears registry faults but not the security model, so the test takes its console
    // user back itself.
    testing::resetSecurityModel();
}

TEST_F(RegistryTest, InjectedFaultsDenyHideAndFailNotifications) {
    if (!modelled())
        GTEST_SKIP() << testing::unsupportedReason();
    Key key = create("Denied");
    closeKey(key);
    key = create("Hidden");
    closeKey(key);
    // The faults are given by full path, and the current user's keys lie below HKEY_USERS under
    // the user's SID.
    const std::string users = "HKEY_USERS\\" + testing::processUserSid() + "\\" + base();
    // Spelled in small letters although the key is "Denied", so the fault must match without
    // regard to case.
    testing::denyRegistryKey(users + "\\denied");
    testing::hideRegistryKey(users + "\\Hidden");
    EXPECT_EQ(openKey(currentUser(), base() + "\\Denied", KeyRead, key),
              static_cast<std::uint32_t>(ErrorAccessDenied));
    EXPECT_EQ(openKey(currentUser(), base() + "\\Hidden", KeyRead, key),
              static_cast<std::uint32_t>(ErrorFileNotFound));
    // A hidden key reads as absent, but creating it is denied rather than answered with the key
    // that is there.
    EXPECT_EQ(createKey(currentUser(), base() + "\\Hidden", KeyAllAccess, false, key),
              static_cast<std::uint32_t>(ErrorAccessDenied));
    testing::failRegistryNotifications(true);
    key = create("");
    Signal signal;
    // Any error will do; a success would leave a caller waiting for a call that never comes.
    EXPECT_NE(notifyChange(key, false, NotifyLastSet, signal.callback()), 0u);
    closeKey(key);
}

TEST_F(RegistryTest, RegistryKeysCarryAccessLists) {
    Key key = create("Secured");
    security::Sid local = security::sidFromString("S-1-2-0");
    ASSERT_EQ(security::addAccessEntry(key, security::RegistryKeyObject, local,
                                       security::TrusteeIsSid, KeyRead, security::GrantAccess,
                                       security::NoInheritance),
              0u);
    std::string text;
    ASSERT_EQ(security::daclText(key, security::RegistryKeyObject, text), 0u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("D:", 0), 0u);
    // In the text form of an access list KR stands for read access to a key, and the trustee is
    // the last field, after two empty ones.
    EXPECT_NE(text.find(";KR;;;S-1-2-0)"), std::string::npos) << text;
    security::localFree(local);
    closeKey(key);
}

} // namespace
} // namespace vx::os::tests
