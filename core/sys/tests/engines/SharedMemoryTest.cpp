/*
 * Checks creation, reopening and failure of named shared memory. Fresh names keep the cases apart,
 * while two tests reuse a name on purpose to reach an existing mapping. The failure tests tell
 * error 39, no mapping, from error 40, a mapping whose view could not be made.
 */
#include "core/sys/memory/SharedMemory.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::sys {
namespace {

std::string uniqueName(const std::string& base) {
    // The counter separates names within one process; its address usually differs between
    // processes where addresses are randomised, so parallel runs rarely share a name.
    static int counter = 0;
    return base + std::to_string(reinterpret_cast<std::uintptr_t>(&counter)) + "_" +
           std::to_string(++counter);
}

TEST(SharedMemory, ANameThatExistsOpensTheExistingMapping) {
    const std::string name = uniqueName("platformShared");
    const auto first = SharedMemory::create(name, 2028, SharedMemory::AccessConsoleUserReadWrite);
    ASSERT_EQ(first->getSize(), 2028u);
    EXPECT_FALSE(first->openedExisting());
    // Ten bytes are the nine letters and the terminating zero, which the string comparison below
    // needs.
    std::memcpy(first->getAddress(), "directory", 10);

    const auto second = SharedMemory::create(name, 2028, SharedMemory::AccessConsoleUserRead);
    EXPECT_TRUE(second->openedExisting());
    EXPECT_STREQ(static_cast<const char*>(second->getAddress()), "directory");
}

TEST(SharedMemory, EveryAccessKindGivesAWritableView) {
    for (const int access : {SharedMemory::AccessDefault, SharedMemory::AccessConsoleUserRead,
                             SharedMemory::AccessConsoleUserReadWrite}) {
        const auto memory = SharedMemory::create(uniqueName("platformAccess"), 44824, access);
        auto* bytes = static_cast<unsigned char*>(memory->getAddress());
        // 44823 is the last byte of 44824, so the view must cover the full size. It reads 0
        // because the unique name makes a new mapping each time round, and the write after it
        // would fault on a read-only view.
        EXPECT_EQ(bytes[44823], 0) << access;
        bytes[44823] = 1;
    }
}

TEST(SharedMemory, AMappingThatCannotBeCreatedIsError39) {
    try {
        SharedMemory::create("no\\such\\directory", 64, SharedMemory::AccessDefault);
        FAIL() << "no exception";
    } catch (const SystemMessageException& error) {
        EXPECT_EQ(error.getMessageId(), 39u);
        EXPECT_EQ(error.getSystemError(), os::ErrorPathNotFound);
    }
}

TEST(SharedMemory, AViewThatCannotBeMappedIsError40) {
    const std::string name = uniqueName("platformSmall");
    // Must stay alive through the second call: it keeps the 4096-byte mapping in existence, so
    // asking for 1 << 20 bytes (1048576) under the same name opens it and fails only when the
    // larger view is mapped.
    const auto small = SharedMemory::create(name, 4096, SharedMemory::AccessDefault);
    try {
        SharedMemory::create(name, 1 << 20, SharedMemory::AccessDefault);
        FAIL() << "no exception";
    } catch (const SystemMessageException& error) {
        EXPECT_EQ(error.getMessageId(), 40u);
    }
}

} // namespace
} // namespace vx::sys
