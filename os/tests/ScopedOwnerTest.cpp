/*
 * Checks that the owner types close what they hold, and that the raw kinds stay apart at compile
 * time. The static assertions cover conversion and copying, and the cases follow real handles
 * through reset, move, release and destruction. Whether an owner has closed a handle is read from
 * outside, by closing the raw value again and looking at the result.
 */
#include "os/Error.h"
#include "os/Event.h"
#include "os/Handle.h"
#include "os/Registry.h"
#include "os/Security.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace vx::os {
namespace {

// One kind of handle is never another: neither converts to a kind it is not.
template <class From, class... To> constexpr bool convertsToNone() {
    // Folds over the targets with &&, so a single implicit conversion makes the result false and
    // stops the build at the assertion.
    return (!std::is_convertible_v<From, To> && ...);
}
static_assert(convertsToNone<Handle, registry::Key, security::Sid, security::Token>());
static_assert(convertsToNone<registry::Key, Handle, security::Sid, security::Token>());
static_assert(convertsToNone<security::Sid, Handle, registry::Key, security::Token>());
static_assert(convertsToNone<security::Token, Handle, registry::Key, security::Sid>());
static_assert(convertsToNone<void*, Handle, registry::Key, security::Sid, security::Token>());
// A copy would leave two owners closing the same handle.
static_assert(!std::is_copy_constructible_v<OwnedHandle> &&
              !std::is_copy_assignable_v<registry::OwnedKey>);

TEST(ScopedOwner, ClosesWhatItHoldsOnceWhetherReplacedMovedOrDestroyed) {
    const Handle first = createEvent(false, false, "");
    const Handle second = createEvent(false, false, "");
    ASSERT_TRUE(isValidHandle(first));
    ASSERT_TRUE(isValidHandle(second));
    {
        OwnedHandle owner(first);
        EXPECT_TRUE(owner);
        owner.reset(second); // closes the first
        // Cleared so that the code read below can come only from the failed close.
        setLastError(0);
        EXPECT_FALSE(closeHandle(first));
        EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ErrorInvalidHandle));
        OwnedHandle moved(std::move(owner));
        EXPECT_FALSE(owner);
        EXPECT_EQ(moved.get(), second);
    } // the second goes with the moved-to owner, not twice
    EXPECT_FALSE(closeHandle(second));
}

TEST(ScopedOwner, ReleaseGivesTheValueUpAndReceiveLendsAnEmptySlot) {
    registry::OwnedKey key;
    // The open call writes the key through the slot that receive() lends, so the owner holds it
    // without a separate hand-over.
    ASSERT_EQ(registry::openKey(registry::hiveKey(registry::Hive::LocalMachine), "",
                                registry::KeyRead, key.receive()),
              0u);
    ASSERT_TRUE(key);
    const registry::Key released = key.release();
    EXPECT_FALSE(key);
    EXPECT_EQ(registry::closeKey(released), 0u); // still open: the owner did not close it

    // The owner takes over the identifier, so no localFree follows here.
    security::OwnedSid sid(security::sidFromString("S-1-5-32-544"));
    ASSERT_TRUE(sid);
    std::string text;
    EXPECT_TRUE(security::sidToString(sid.get(), text));
    EXPECT_EQ(text, "S-1-5-32-544");
}

} // namespace
} // namespace vx::os
