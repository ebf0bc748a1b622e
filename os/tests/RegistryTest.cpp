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
#include <functional>
#include <mutex>

namespace vx::os::tests {
namespace {

using namespace registry;

Key currentUser() {
    return hiveKey(Hive::CurrentUser);
}

std::string readText(Key key, const std::string& name, std::uint32_t* typeOut = nullptr) {
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    EXPECT_EQ(queryValue(key, name, &type, nullptr, &size), 0u) << name;
    std::string data(size, '\0');
    EXPECT_EQ(queryValue(key, name, &type, data.data(), &size), 0u) << name;
    data.resize(size);
    if (typeOut != nullptr)
        *typeOut = type;
    return data;
}

// Collects the calls of a notification callback.
class Signal {
public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard guard(lock_);
            ++count_;
            changed_.notify_all();
        };
    }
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
    ASSERT_EQ(
        createKey(currentUser(), base() + "\\Group\\MixedCase", KeyAllAccess, false, key, &created),
        0u);
    EXPECT_TRUE(created);
    closeKey(key);
    ASSERT_EQ(
        createKey(currentUser(), base() + "\\GROUP\\mixedcase", KeyAllAccess, false, key, &created),
        0u);
    EXPECT_FALSE(created);
    closeKey(key);

    Key group = nullptr;
    ASSERT_EQ(openKey(currentUser(), base() + "\\group", KeyRead, group), 0u);
    char name[256];
    std::uint32_t length = sizeof name;
    ASSERT_EQ(enumKey(group, 0, name, &length), 0u);
    EXPECT_EQ(std::string(name, length), "MixedCase");
    length = sizeof name;
    EXPECT_EQ(enumKey(group, 1, name, &length), static_cast<std::uint32_t>(ErrorNoMoreItems));
    closeKey(group);

    EXPECT_EQ(openKey(currentUser(), base() + "\\Absent", KeyRead, key),
              static_cast<std::uint32_t>(ErrorFileNotFound));
}

TEST_F(RegistryTest, StringsKeepOrLackTheirTerminatingZeroAsWritten) {
    Key key = create("");
    ASSERT_EQ(setValue(key, "Bare", RegSz, "abc", 3), 0u);
    ASSERT_EQ(setValue(key, "Terminated", RegSz, "abc", 4), 0u);
    ASSERT_EQ(setValue(key, "Embedded", RegSz, "ab\0cd", 6), 0u);
    EXPECT_EQ(readText(key, "Bare"), std::string("abc"));
    EXPECT_EQ(readText(key, "Terminated"), std::string("abc\0", 4));
    EXPECT_EQ(readText(key, "embedded"), std::string("ab\0cd\0", 6));

    // The wide family sees the UTF-16 text the registry keeps.
    std::uint32_t size = 0;
    ASSERT_EQ(queryValueWide(key, L"Terminated", nullptr, nullptr, &size), 0u);
    EXPECT_EQ(size, 8u);
    unsigned char wide[8];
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
    ASSERT_EQ(setValue(key, "Multi", RegMultiSz, multi, sizeof multi), 0u);
    ASSERT_EQ(setValue(key, "Binary", RegBinary, binary, sizeof binary), 0u);

    std::uint32_t type = 0;
    EXPECT_EQ(readText(key, "Number", &type), std::string(4, '\xFF'));
    EXPECT_EQ(type, RegDword);
    EXPECT_EQ(readText(key, "Wide", &type), std::string(reinterpret_cast<const char*>(&wide), 8));
    EXPECT_EQ(type, RegQword);
    EXPECT_EQ(readText(key, "Multi", &type), std::string(multi, sizeof multi));
    EXPECT_EQ(type, RegMultiSz);
    EXPECT_EQ(readText(key, "Binary"), std::string(reinterpret_cast<const char*>(binary), 4));
    closeKey(key);
}

TEST_F(RegistryTest, EnumeratesValuesWithTheNameBufferRules) {
    Key key = create("");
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
        const std::uint32_t result = enumValue(key, index, name, &length, &type, nullptr, &size);
        results.push_back(result);
        if (result == ErrorNoMoreItems)
            break;
        if (result == ErrorSuccess)
            names.push_back(std::string(name, length));
    }
    EXPECT_EQ(results, (std::vector<std::uint32_t>{0, ErrorMoreData, 0, ErrorNoMoreItems}));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Third"}));
    closeKey(key);
}

TEST_F(RegistryTest, DeletesValuesKeysAndTrees) {
    Key key = create("");
    Key leaf = create("Parent\\Child");
    ASSERT_EQ(setValue(leaf, "V", RegSz, "x", 2), 0u);
    ASSERT_EQ(setValue(key, "Value", RegSz, "x", 2), 0u);

    EXPECT_EQ(deleteValue(key, "Value"), 0u);
    EXPECT_EQ(deleteValue(key, "Value"), static_cast<std::uint32_t>(ErrorFileNotFound));
    EXPECT_EQ(deleteKey(key, "Parent"), static_cast<std::uint32_t>(ErrorAccessDenied));
    EXPECT_EQ(deleteKey(key, "Absent"), static_cast<std::uint32_t>(ErrorFileNotFound));
    EXPECT_EQ(deleteTree(key, "parent"), 0u);
    Key gone = nullptr;
    EXPECT_EQ(openKey(key, "Parent", KeyRead, gone), static_cast<std::uint32_t>(ErrorFileNotFound));
    // A handle to a deleted key stays valid but reaches nothing.
    EXPECT_EQ(setValue(leaf, "V", RegSz, "y", 2), static_cast<std::uint32_t>(ErrorKeyDeleted));
    closeKey(leaf);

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
    EXPECT_EQ(setValue(readOnly, "V", RegSz, "y", 2),
              static_cast<std::uint32_t>(ErrorAccessDenied));
    EXPECT_EQ(readText(readOnly, "V"), std::string("x\0", 2));
    closeKey(readOnly);
    Key writeOnly = nullptr;
    ASSERT_EQ(openKey(currentUser(), base(), KeyWrite, writeOnly), 0u);
    std::uint32_t size = 0;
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
    closeKey(create(""));
    Key key = create("Volatile", KeyAllAccess, true);
    Key child = nullptr;
    EXPECT_EQ(createKey(key, "Lasting", KeyAllAccess, false, child), 1021u);
    ASSERT_EQ(createKey(key, "AlsoVolatile", KeyAllAccess, true, child), 0u);
    closeKey(child);
    closeKey(key);
    Key lasting = create("Lasting");
    closeKey(lasting);
    if (!modelled())
        return;
    ASSERT_TRUE(testing::simulateRestart());
    Key found = nullptr;
    EXPECT_EQ(openKey(currentUser(), base() + "\\Volatile", KeyRead, found),
              static_cast<std::uint32_t>(ErrorFileNotFound));
    ASSERT_EQ(openKey(currentUser(), base() + "\\Lasting", KeyRead, found), 0u);
    closeKey(found);
}

TEST_F(RegistryTest, ValueFilterFiresOnValueChangesOnly) {
    Key key = create("Watched");
    // Registered before the name watcher, so that a delivery of the subkey change to it would
    // come first, while the value is not there yet.
    Signal values;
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
    ASSERT_TRUE(names.waitFor(1, std::chrono::seconds(10)));
    ASSERT_EQ(setValue(key, "Changed", RegSz, "x", 2), 0u);
    EXPECT_TRUE(values.waitFor(1, std::chrono::seconds(10)));
    EXPECT_TRUE(sawValue.load()) << "fired for the subkey";
    // One change per registration.
    ASSERT_EQ(setValue(key, "Changed", RegSz, "y", 2), 0u);
    closeKey(nameWatch);
    closeKey(key);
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
        void (*block)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"a directory in the way",
         [](const std::filesystem::path& path) {
             std::filesystem::create_directories(path / "inside");
         }},
        {"a full disk",
         [](const std::filesystem::path& path) {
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
        };
        for (const auto& write : writes) {
            c.block(newFile);
            EXPECT_EQ(write(), static_cast<std::uint32_t>(ErrorWriteFault));
            std::filesystem::remove_all(newFile);
        }
        EXPECT_EQ(queryValue(key, "V", nullptr, nullptr, &size),
                  static_cast<std::uint32_t>(ErrorFileNotFound));
        EXPECT_EQ(openKey(key, "Sub", KeyRead, sub), static_cast<std::uint32_t>(ErrorFileNotFound));
    }
    EXPECT_EQ(setValue(key, "V", RegSz, "x", 2), 0u);
    closeKey(key);
}

TEST_F(RegistryTest, NameFilterWatchesTheSubtreeWhenAsked) {
    Key key = create("Tree");
    Key inner = create("Tree\\Inner");
    Signal keyOnly;
    Signal subtree;
    ASSERT_EQ(notifyChange(key, false, NotifyName, keyOnly.callback()), 0u);
    Key second = nullptr;
    ASSERT_EQ(openKey(key, "", KeyRead, second), 0u);
    ASSERT_EQ(notifyChange(second, true, NotifyName, subtree.callback()), 0u);
    Key deep = create("Tree\\Inner\\Deep");
    closeKey(deep);
    EXPECT_TRUE(subtree.waitFor(1, std::chrono::seconds(10)));
    EXPECT_EQ(keyOnly.count(), 0);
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
    ASSERT_EQ(openCurrentUser(KeyAllAccess, root), 0u);
    security::revertToSelf();
    Key key = nullptr;
    ASSERT_EQ(createKey(root, "Software\\Carol", KeyAllAccess, false, key), 0u);
    closeKey(key);
    closeKey(root);
    closeHandle(token);

    ASSERT_EQ(openKey(hiveKey(Hive::Users), "S-1-5-21-3-3-3-2001\\Software\\Carol", KeyRead, key),
              0u);
    closeKey(key);
    EXPECT_EQ(openKey(currentUser(), "Software\\Carol", KeyRead, key),
              static_cast<std::uint32_t>(ErrorFileNotFound));
    testing::resetSecurityModel();
}

TEST_F(RegistryTest, InjectedFaultsDenyHideAndFailNotifications) {
    if (!modelled())
        GTEST_SKIP() << testing::unsupportedReason();
    Key key = create("Denied");
    closeKey(key);
    key = create("Hidden");
    closeKey(key);
    const std::string users = "HKEY_USERS\\" + testing::processUserSid() + "\\" + base();
    testing::denyRegistryKey(users + "\\denied");
    testing::hideRegistryKey(users + "\\Hidden");
    EXPECT_EQ(openKey(currentUser(), base() + "\\Denied", KeyRead, key),
              static_cast<std::uint32_t>(ErrorAccessDenied));
    EXPECT_EQ(openKey(currentUser(), base() + "\\Hidden", KeyRead, key),
              static_cast<std::uint32_t>(ErrorFileNotFound));
    EXPECT_EQ(createKey(currentUser(), base() + "\\Hidden", KeyAllAccess, false, key),
              static_cast<std::uint32_t>(ErrorAccessDenied));
    testing::failRegistryNotifications(true);
    key = create("");
    Signal signal;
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
    EXPECT_EQ(text.rfind("D:", 0), 0u);
    EXPECT_NE(text.find(";KR;;;S-1-2-0)"), std::string::npos) << text;
    security::localFree(local);
    closeKey(key);
}

} // namespace
} // namespace vx::os::tests
