/*
 * Checks that creating a named mutex reports whether the name existed before, and that the name is
 * free again once its handles are closed.
 */
#include "os/NamedMutex.h"

#include "os/tests/RegistryFixture.h"

#include <gtest/gtest.h>

namespace vx::os {
namespace {

TEST(NamedMutex, TheFirstCreatorOwnsItUntilItsHandleIsClosed) {
    const std::string name = tests::uniqueName("single");
    bool existed = true;
    OwnedHandle first(createNamedMutex(name, existed));
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    OwnedHandle second(createNamedMutex(name, existed));
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
    // Either handle left open would keep the name alive for the third creation.
    second.reset();
    first.reset();
    OwnedHandle third(createNamedMutex(name, existed));
    ASSERT_TRUE(third);
    EXPECT_FALSE(existed);
}

} // namespace
} // namespace vx::os
