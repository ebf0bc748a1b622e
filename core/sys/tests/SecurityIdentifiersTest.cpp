/*
 * Checks how security identifiers turn into text and account names, how the console user's
 * identifier is found and how access lists read as text. An identifier that sidFromString,
 * localUsersSid or getActiveConsoleUserSid hands out belongs to the caller, so the cases pass it
 * to localFree after its last use. The one behind getSid() stays with its object and is not freed
 * here. Cases that set users or access lists go through a fixture that resets the modelled state
 * around them.
 */
#include "core/sys/win32/SecurityIdentifiers.h"
#include "core/sys/win32/AccessLists.h"
#include "core/sys/win32/ConsoleSession.h"
#include "os/Error.h"
#include "os/Testing.h"
#include "os/tests/SecurityModelFixture.h"

#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

TEST(SecurityIdentifiers, LocalUsersIdentifierCarriesItsTextAsContext) {
    const auto identifier = createLocalUsersIdentifier();
    ASSERT_NE(identifier, nullptr);
    EXPECT_EQ(identifier->getName(), "WindowsSecurityIdentifier");
    // The identity alphabet has no "-": the text form "S-1-2-0", sanitised.
    EXPECT_EQ(identifier->getContext(), "S_1_2_0");
    EXPECT_EQ(sidToString(identifier->getSid()), "S-1-2-0");
    void* wellKnown = localUsersSid();
    EXPECT_TRUE(os::security::equalSid(static_cast<os::security::ConstSid>(identifier->getSid()),
                                       static_cast<os::security::ConstSid>(wellKnown)));
    localFree(wellKnown);
}

TEST(SecurityIdentifiers, FailuresAnswerNullOrEmptyText) {
    // Text without the leading "S-" is refused with null.
    EXPECT_EQ(sidFromString("1-2-0"), nullptr);
    EXPECT_EQ(sidToString(nullptr), "");
    void* unknown = sidFromString("S-1-5-21-9-9-9-31337");
    ASSERT_NE(unknown, nullptr);
    // The identifier is well formed but no account has it, so an empty name does not mean a
    // malformed identifier.
    EXPECT_EQ(lookupAccountName(unknown), "");
    localFree(unknown);
    void* sid = nullptr;
    EXPECT_FALSE(getTokenUserSid(nullptr, sid));
    EXPECT_EQ(sid, nullptr);
    // Freeing null must be harmless.
    localFree(nullptr);
}

TEST(SecurityIdentifiers, AdministratorsResolveToTheirAccountName) {
    void* administrators = sidFromString("S-1-5-32-544");
    EXPECT_EQ(lookupAccountName(administrators), "Administrators");
    localFree(administrators);
}

class ConsoleUserTest : public os::tests::SecurityModelTest {};

TEST_F(ConsoleUserTest, ConsoleUserIdentifierFollowsTheLoggedOnUser) {
    os::testing::setConsoleUser("S-1-5-21-5-6-7-1500", "bob");
    void* sid = nullptr;
    ASSERT_TRUE(getActiveConsoleUserSid(sid));
    EXPECT_EQ(sidToString(sid), "S-1-5-21-5-6-7-1500");
    EXPECT_EQ(lookupAccountName(sid), "bob");
    localFree(sid);
}

TEST_F(ConsoleUserTest, NoConsoleSessionGivesNoIdentifier) {
    os::testing::setNoConsoleSession();
    EXPECT_EQ(getActiveConsoleSessionId(), NoConsoleSession);
    // A non-null marker, never dereferenced: only a call that clears its output on failure can
    // pass the null check below.
    void* sid = reinterpret_cast<void*>(1);
    EXPECT_FALSE(getActiveConsoleUserSid(sid));
    EXPECT_EQ(sid, nullptr);
}

TEST_F(ConsoleUserTest, AccessListTextShowsAddedEntries) {
    // The address of a local int stands for the kernel object.
    int object = 0;
    const auto local = createLocalUsersIdentifier();
    ASSERT_TRUE(addAclEntries(&object, os::security::KernelObject, local->getSid(),
                              os::security::TrusteeIsSid, 0x1F0003, os::security::GrantAccess,
                              os::security::NoInheritance));
    // An entry reads type, flags, rights, two object fields, identifier: granting gives "A", no
    // inheritance leaves the flags empty and 0x1F0003 is printed in lower case.
    EXPECT_NE(getDaclText(&object, os::security::KernelObject).find("(A;;0x1f0003;;;S-1-2-0)"),
              std::string::npos);

    int hidden = 0;
    os::testing::denySecurityRead(&hidden);
    EXPECT_EQ(getDaclText(&hidden, os::security::KernelObject), "");
    // Cleared so that the code checked below comes from addAclEntries and not from the failed read
    // above.
    os::setLastError(0);
    EXPECT_FALSE(addAclEntries(&hidden, os::security::KernelObject, local->getSid(),
                               os::security::TrusteeIsSid, 1, os::security::GrantAccess, 0));
    EXPECT_EQ(os::lastError(), static_cast<std::uint32_t>(os::ErrorAccessDenied));
}

} // namespace
} // namespace vx::sys::win32
