/*
 * Exercises identifiers, tokens, console sessions, access lists, desktops and file permissions
 * through the os layer's calls. The plain cases use what the process really has, while those on
 * the fixture first shape the model through the testing calls and then observe it through the
 * ordinary ones. Results come back as raw values that the cases release themselves: identifiers
 * with localFree, tokens with closeHandle, desktops with closeDesktop. Failures are judged by the
 * last error or by a returned code, depending on the call.
 */
#include "os/Security.h"
#include "os/Error.h"
#include "os/Sessions.h"
#include "os/Testing.h"
#include "os/tests/SecurityModelFixture.h"

#include "os/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace vx::os {
namespace {

using namespace security;

// Uses EXPECT because GoogleTest's ASSERT macros need a function returning void; on failure the
// caller still gets a string, and its own comparison reports the mismatch.
std::string textOf(ConstSid sid) {
    std::string text;
    EXPECT_TRUE(sidToString(sid, text));
    return text;
}

using SecurityModelTest = tests::SecurityModelTest;

TEST(SecurityIdentifiers, TextFormRoundTripsAndAliasesResolve) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    // Numeric texts must come back unchanged, even S-1-0, which has an authority and no
    // sub-authorities. The two-letter aliases come back in numeric form.
    const Case cases[] = {
        {"S-1-5-32-544", "S-1-5-32-544"},
        {"S-1-2-0", "S-1-2-0"},
        {"S-1-5-21-1004336348-1177238915-682003330-1001",
         "S-1-5-21-1004336348-1177238915-682003330-1001"},
        {"S-1-0", "S-1-0"},
        {"BA", "S-1-5-32-544"},
        {"SY", "S-1-5-18"},
        {"WD", "S-1-1-0"},
    };
    for (const Case& c : cases) {
        Sid sid = sidFromString(c.text);
        ASSERT_NE(sid, nullptr) << c.text;
        EXPECT_TRUE(isValidSid(sid));
        EXPECT_EQ(textOf(sid), c.canonical);
        // Byte 1 holds the number of sub-authorities, each four bytes long after a fixed eight.
        // S-1-5-32-544 has two (32 and 544), giving 8 + 4 * 2 = 16 bytes; S-1-0 has none, giving
        // 8.
        EXPECT_EQ(sidLength(sid), 8u + 4u * reinterpret_cast<const unsigned char*>(sid)[1]);
        localFree(sid);
    }
}

TEST(SecurityIdentifiers, RejectsTextsThatAreNotIdentifiers) {
    // These cover a missing prefix, a wrong one, no authority, a part that is not a number and a
    // trailing dash. The last text is well formed but has sixteen sub-authorities, one more than
    // an identifier can hold.
    for (const char* text : {"", "1-5-32-544", "X-1-5", "S-1", "S-1-5-x", "S-1-5-32-544-",
                             "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
        // Reset on each pass, otherwise the code left by the previous text would satisfy the
        // check.
        setLastError(0);
        EXPECT_EQ(sidFromString(text), nullptr) << text;
        EXPECT_EQ(lastError(), 1337u) << text;
    }
}

TEST(SecurityIdentifiers, CopiesAndComparesIdentifiers) {
    Sid administrators = sidFromString("S-1-5-32-544");
    Sid users = sidFromString("S-1-5-32-545");
    // Eight bytes hold just the fixed part, while this identifier with its two sub-authorities
    // needs sixteen, so the copy must be refused.
    alignas(8) unsigned char small[8];
    EXPECT_FALSE(copySid(sizeof small, reinterpret_cast<Sid>(small), administrators));
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ErrorInsufficientBuffer));
    alignas(8) unsigned char copy[64];
    ASSERT_TRUE(copySid(sizeof copy, reinterpret_cast<Sid>(copy), administrators));
    EXPECT_TRUE(equalSid(reinterpret_cast<ConstSid>(copy), administrators));
    EXPECT_FALSE(equalSid(users, administrators));
    localFree(administrators);
    localFree(users);
}

TEST(SecurityIdentifiers, LooksUpWellKnownAccountsAndRejectsUnknownOnes) {
    Sid administrators = sidFromString("S-1-5-32-544");
    std::string name;
    std::string domain;
    ASSERT_TRUE(lookupAccountSid(administrators, name, domain));
    EXPECT_EQ(name, "Administrators");
    localFree(administrators);

    // Well formed, so it parses; only the account lookup fails.
    Sid unknown = sidFromString("S-1-5-21-1-2-3-4242");
    EXPECT_FALSE(lookupAccountSid(unknown, name, domain));
    localFree(unknown);
}

// Follows one token through impersonation: the process token is duplicated, the duplicate is put
// on the thread, and the thread token then names the same user. The thread starts and ends without
// a token of its own, which is why openThreadToken must fail both before and after.
TEST(SecurityTokens, ImpersonationChangesTheThreadTokenUntilReverted) {
    Token own = nullptr;
    EXPECT_FALSE(openThreadToken(own));
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ErrorNoToken));

    Token process = nullptr;
    ASSERT_TRUE(openProcessToken(process));
    Sid processUser = tokenUserSid(process);
    ASSERT_NE(processUser, nullptr);

    Token duplicate = nullptr;
    ASSERT_TRUE(duplicateImpersonationToken(process, duplicate));
    ASSERT_TRUE(impersonateLoggedOnUser(duplicate));
    Token thread = nullptr;
    ASSERT_TRUE(openThreadToken(thread));
    Sid threadUser = tokenUserSid(thread);
    EXPECT_TRUE(equalSid(threadUser, processUser));
    EXPECT_TRUE(revertToSelf());
    // The thread has lost its token even though the handles to it and to the duplicate are still
    // open; those are closed separately below.
    EXPECT_FALSE(openThreadToken(own));

    localFree(threadUser);
    localFree(processUser);
    EXPECT_TRUE(closeHandle(thread));
    EXPECT_TRUE(closeHandle(duplicate));
    EXPECT_TRUE(closeHandle(process));
}

TEST(SecurityTokens, NullTokenHasNoUser) {
    setLastError(0);
    EXPECT_EQ(tokenUserSid(nullptr), nullptr);
    EXPECT_NE(lastError(), 0u);
}

TEST_F(SecurityModelTest, ConsoleUserIsTheProcessUserUnlessATestLogsOnAnother) {
    // Nothing has been set yet, so this part sees the model as the fixture's reset left it.
    const std::uint32_t session = sessions::activeConsoleSessionId();
    ASSERT_NE(session, sessions::NoConsoleSession);
    Token token = nullptr;
    ASSERT_TRUE(sessions::queryUserToken(session, token));
    Sid user = tokenUserSid(token);
    EXPECT_EQ(textOf(user), testing::processUserSid());
    localFree(user);
    // Closed before the variable is reused, since the next query overwrites it with a new handle.
    closeHandle(token);

    // Logging on another user also makes the name known to account lookup, as the check for
    // "alice" shows.
    ASSERT_TRUE(testing::setConsoleUser("S-1-5-21-7-7-7-1234", "alice"));
    ASSERT_TRUE(sessions::queryUserToken(sessions::activeConsoleSessionId(), token));
    user = tokenUserSid(token);
    EXPECT_EQ(textOf(user), "S-1-5-21-7-7-7-1234");
    std::string name;
    std::string domain;
    EXPECT_TRUE(lookupAccountSid(user, name, domain));
    EXPECT_EQ(name, "alice");
    localFree(user);
    closeHandle(token);

    // Two separate states: first no user token can be had for the console, then there is no
    // console session at all.
    testing::setNoConsoleUser();
    EXPECT_FALSE(sessions::queryUserToken(sessions::activeConsoleSessionId(), token));
    testing::setNoConsoleSession();
    EXPECT_EQ(sessions::activeConsoleSessionId(), sessions::NoConsoleSession);
}

TEST_F(SecurityModelTest, FailedImpersonationLeavesTheThreadItself) {
    testing::failImpersonation(true);
    Token process = nullptr;
    ASSERT_TRUE(openProcessToken(process));
    // The process token itself is valid, so the refusal comes from the switch set above; the
    // thread must be left without a token.
    EXPECT_FALSE(impersonateLoggedOnUser(process));
    Token thread = nullptr;
    EXPECT_FALSE(openThreadToken(thread));
    closeHandle(process);
}

TEST_F(SecurityModelTest, AccessEntriesMergeInCanonicalOrder) {
    // The variable's address identifies the object to the model; its value plays no part in the
    // checks.
    int object = 0;
    std::string text;
    ASSERT_EQ(daclText(&object, KernelObject, text), 0u);
    // Kept as the baseline, because the expected texts below are built around whatever entries the
    // object starts with.
    const std::string initial = text;
    EXPECT_EQ(initial.rfind("D:", 0), 0u);

    Sid local = sidFromString("S-1-2-0");
    ASSERT_EQ(addAccessEntry(&object, KernelObject, local, TrusteeIsSid, 0x1F0003, GrantAccess,
                             NoInheritance),
              0u);
    // This bit is already in the first mask: 0x1F0003 | 0x100000 is still 0x1F0003. The two grants
    // must therefore show up as one entry, not two.
    ASSERT_EQ(addAccessEntry(&object, KernelObject, local, TrusteeIsSid, 0x100000, GrantAccess,
                             NoInheritance),
              0u);
    Sid everyone = sidFromString("S-1-1-0");
    ASSERT_EQ(addAccessEntry(&object, KernelObject, everyone, TrusteeIsSid, 0x10000000, DenyAccess,
                             NoInheritance),
              0u);
    ASSERT_EQ(daclText(&object, KernelObject, text), 0u);
    // The deny entry was added last yet stands first, ahead of the allowing ones. substr(2) drops
    // the "D:" of the baseline so that its entries can be placed between the new ones.
    EXPECT_EQ(text, "D:(D;;GA;;;WD)" + initial.substr(2) + "(A;;0x1f0003;;;S-1-2-0)");

    // Revoking removes the trustee's merged entry whole, although the mask passed is 0; the deny
    // entry for the other trustee stays.
    ASSERT_EQ(
        addAccessEntry(&object, KernelObject, local, TrusteeIsSid, 0, RevokeAccess, NoInheritance),
        0u);
    ASSERT_EQ(daclText(&object, KernelObject, text), 0u);
    EXPECT_EQ(text, "D:(D;;GA;;;WD)" + initial.substr(2));

    // A trustee given by name has to resolve to an account, and an unknown one is reported through
    // the returned code.
    EXPECT_EQ(addAccessEntry(&object, KernelObject, "Nobody Known", TrusteeIsName, 1, GrantAccess,
                             NoInheritance),
              1332u);
    localFree(everyone);
    localFree(local);
}

TEST_F(SecurityModelTest, UnreadableSecurityFailsWithAccessDenied) {
    int object = 0;
    testing::denySecurityRead(&object);
    std::string text;
    EXPECT_EQ(daclText(&object, KernelObject, text), static_cast<std::uint32_t>(ErrorAccessDenied));
    Sid local = sidFromString("S-1-2-0");
    // Adding an entry is refused along with reading, so a caller cannot change a list that it may
    // not see.
    EXPECT_EQ(addAccessEntry(&object, KernelObject, local, TrusteeIsSid, 1, GrantAccess, 0),
              static_cast<std::uint32_t>(ErrorAccessDenied));
    localFree(local);
}

TEST_F(SecurityModelTest, ThreadWithWindowsCannotChangeItsDesktop) {
    sessions::Desktop desktop = sessions::openDesktop("Default", 0, true, 0x02000000);
    ASSERT_NE(desktop, nullptr);
    std::string name;
    ASSERT_TRUE(sessions::userObjectName(desktop, name));
    EXPECT_EQ(name, "Default");
    // Succeeds while the thread has no windows, which shows that the refusal below comes from the
    // flag and not from the desktop handle.
    EXPECT_TRUE(sessions::setThreadDesktop(desktop));

    testing::setThreadOwnsWindows(true);
    EXPECT_FALSE(sessions::setThreadDesktop(desktop));
    EXPECT_EQ(lastError(), 170u);
    testing::setThreadOwnsWindows(false);
    EXPECT_TRUE(sessions::closeDesktop(desktop));

    // An unknown name yields null, so callers must test the result before using it.
    EXPECT_EQ(sessions::openDesktop("NoSuchDesktop", 0, false, 0x02000000), nullptr);
}

TEST_F(SecurityModelTest, AClosedDesktopHandleIsRefused) {
    sessions::Desktop desktop = sessions::openDesktop("Winlogon", 0, false, 0x02000000);
    ASSERT_NE(desktop, nullptr);
    ASSERT_TRUE(sessions::closeDesktop(desktop));
    std::string name;
    // The error is cleared before each of the three calls, so that each has to report the stale
    // handle itself rather than pass on the code of the one before.
    setLastError(0);
    EXPECT_FALSE(sessions::closeDesktop(desktop));
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ErrorInvalidHandle));
    setLastError(0);
    EXPECT_FALSE(sessions::userObjectName(desktop, name));
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ErrorInvalidHandle));
    setLastError(0);
    EXPECT_FALSE(sessions::setThreadDesktop(desktop));
    EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ErrorInvalidHandle));
}

// A thread's desktop goes with the thread: its id, which a later thread may get, answers the
// default desktop again once the thread has ended.
TEST_F(SecurityModelTest, AThreadsDesktopEndsWithTheThread) {
    // Written by the thread and read only after join(), which orders the two accesses; no further
    // locking is needed.
    std::uint32_t endedId = 0;
    std::thread([&] {
        sessions::Desktop winlogon = sessions::openDesktop("Winlogon", 0, false, 0x02000000);
        EXPECT_TRUE(sessions::setThreadDesktop(winlogon));
        std::string name;
        EXPECT_TRUE(sessions::userObjectName(sessions::threadDesktop(currentThreadId()), name));
        EXPECT_EQ(name, "Winlogon");
        endedId = currentThreadId();
        sessions::closeDesktop(winlogon);
    }).join();
    std::string name;
    ASSERT_TRUE(sessions::userObjectName(sessions::threadDesktop(endedId), name));
    EXPECT_EQ(name, "Default");
}

#if !defined(_WIN32)
// A folder that everyone may write, as /tmp: with the sticky bit nobody but an entry's owner may
// rename or delete it, so only the folder's owner can replace what it holds.
TEST(FileAccess, TheStickyBitKeepsOthersFromReplacingAFoldersEntries) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vx-replacers-" + std::to_string(currentProcessId()));
    std::filesystem::create_directories(folder);
    // S-1-1-0 is the identifier that the alias WD resolves to, and stands for everyone.
    const auto everyone = [](const std::vector<std::string>& sids) {
        return std::find(sids.begin(), sids.end(), "S-1-1-0") != sids.end();
    };
    std::vector<std::string> writers;
    std::vector<std::string> replacers;
    // Set explicitly after creation, since the process's umask would otherwise trim the write bits
    // that the case depends on.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    ASSERT_EQ(fileWriterSids(folder.wstring(), writers), 0u);
    ASSERT_EQ(folderReplacerSids(folder.wstring(), replacers), 0u);
    EXPECT_TRUE(everyone(writers));
    EXPECT_TRUE(everyone(replacers));
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    ASSERT_EQ(fileWriterSids(folder.wstring(), writers), 0u);
    ASSERT_EQ(folderReplacerSids(folder.wstring(), replacers), 0u);
    // The sticky bit leaves the right to add entries alone, so everyone still counts as a writer
    // and drops out of the replacers only.
    EXPECT_TRUE(everyone(writers));
    EXPECT_FALSE(everyone(replacers));
    // The vector still held the earlier answer, so a size of one also requires the call to replace
    // its contents rather than append.
    EXPECT_EQ(replacers.size(), 1u) << "the owner";
    std::filesystem::remove_all(folder);
    // A folder that is gone gives an error code, not an empty list with success.
    EXPECT_EQ(folderReplacerSids(folder.wstring(), replacers), 2u);
}
#endif

} // namespace
} // namespace vx::os
