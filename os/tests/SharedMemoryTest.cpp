/*
 * Checks named shared memory through mappings opened within one process: what a second opener of a
 * name sees, what remains once the last holder is gone, and which views, grants and names succeed
 * or fail. The tests open through a fixture helper that fills an owning object, whose destructor
 * unmaps and closes, so the end of a scope decides when a name is released.
 */
#include "os/SharedMemory.h"
#include "os/Error.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vx::os::sharedmemory {
namespace {

class SharedMemoryTest : public ::testing::Test {
protected:
    // A name no other test process uses at the same time.
    static std::string uniqueName(const std::string& base) {
        static int counter = 0;
        // The counter tells calls within one process apart, while its address is the same for all
        // of them: the first two names differ in their endings, "_1" and "_2".
        return base + std::to_string(reinterpret_cast<std::uintptr_t>(&counter)) + "_" +
               std::to_string(++counter);
    }

    struct OpenMapping {
        Mapping mapping;
        unsigned char* view = nullptr;
        std::uint64_t size = 0;
        // Releases only what was obtained, so an open that got a handle but no view still closes
        // the handle.
        ~OpenMapping() {
            if (view != nullptr)
                unmapView(view, size);
            if (mapping.handle != nullptr)
                closeHandle(mapping.handle);
        }
    };

    // Fills the caller's object because ASSERT macros need a function returning void. A failed
    // ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    static void open(OpenMapping& target, const std::string& name, std::uint64_t size) {
        target.mapping = createMapping(name, size, true);
        ASSERT_NE(target.mapping.handle, nullptr) << lastError();
        target.view = static_cast<unsigned char*>(mapView(target.mapping.handle, size));
        ASSERT_NE(target.view, nullptr) << lastError();
        target.size = size;
    }
};

TEST_F(SharedMemoryTest, ANameThatIsHeldOpensTheSameMemory) {
    const std::string name = uniqueName("Global\\osShared");
    OpenMapping first;
    ASSERT_NO_FATAL_FAILURE(open(first, name, 4096));
    EXPECT_FALSE(first.mapping.openedExisting);
    for (std::size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(first.view[i], 0) << "a new mapping is zero-filled";
    // Eight bytes are the seven letters and the terminator, which the string comparison below
    // relies on.
    std::memcpy(first.view + 100, "counter", 8);

    OpenMapping second;
    ASSERT_NO_FATAL_FAILURE(open(second, name, 4096));
    EXPECT_TRUE(second.mapping.openedExisting);
    EXPECT_STREQ(reinterpret_cast<const char*>(second.view + 100), "counter");
    // Writing through the second view and reading through the first shows that sharing works in
    // both directions.
    second.view[0] = 7;
    EXPECT_EQ(first.view[0], 7);
}

TEST_F(SharedMemoryTest, ANameNobodyHoldsAnyMoreStartsAfresh) {
    const std::string name = uniqueName("osAfresh");
    {
        OpenMapping first;
        ASSERT_NO_FATAL_FAILURE(open(first, name, 256));
        // A nonzero mark, so that memory surviving the end of this scope would show up in the
        // final check.
        first.view[10] = 0x5A;
    }
    OpenMapping again;
    ASSERT_NO_FATAL_FAILURE(open(again, name, 256));
    EXPECT_FALSE(again.mapping.openedExisting);
    EXPECT_EQ(again.view[10], 0);
}

TEST_F(SharedMemoryTest, AViewLargerThanTheHeldMappingFails) {
    const std::string name = uniqueName("osSmall");
    OpenMapping small;
    ASSERT_NO_FATAL_FAILURE(open(small, name, 4096));
    // Asking for 196608 bytes under a name held with 4096 still yields a handle, to the existing
    // mapping; the size is only refused when the view is mapped.
    const Mapping larger = createMapping(name, 3 * 65536, true);
    ASSERT_NE(larger.handle, nullptr);
    EXPECT_TRUE(larger.openedExisting);
    EXPECT_EQ(mapView(larger.handle, 3 * 65536), nullptr);
    EXPECT_EQ(lastError(), ErrorAccessDenied);
    closeHandle(larger.handle);
}

TEST_F(SharedMemoryTest, TheConsoleUserCanBeGrantedAccess) {
    const std::string name = uniqueName("osGrant");
    OpenMapping mapping;
    ASSERT_NO_FATAL_FAILURE(open(mapping, name, 64));
    EXPECT_TRUE(grantConsoleUser(mapping.mapping.handle, false)) << lastError();
    EXPECT_TRUE(grantConsoleUser(mapping.mapping.handle, true)) << lastError();
}

TEST_F(SharedMemoryTest, NamesThatCannotNameAnObjectFail) {
    EXPECT_EQ(createMapping("", 64, false).handle, nullptr);
    const Mapping slash = createMapping("a/b", 64, false);
    if (slash.handle != nullptr)
        closeHandle(slash.handle);
    EXPECT_EQ(slash.handle, nullptr);
}

} // namespace
} // namespace vx::os::sharedmemory
