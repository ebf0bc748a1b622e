/*
 * Covers finding an entry in a loaded library, moving scoped handles and cloning registry
 * exceptions. Library reports a failed load and a missing entry through the same message, told
 * apart by the system error: 126 for the library, 127 for the entry. Faults are injected through
 * os::testing and cleared in TearDown.
 */
#include "core/sys/win32/Library.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "core/sys/win32/ScopedHandle.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

class LibraryTest : public ::testing::Test {
protected:
    // Runs also after a fatal assertion, so an injected fault does not reach the next case.
    void TearDown() override { os::testing::clearLibraryFaults(); }
};

std::uint64_t errorOfFailedLoad(const std::string& library, const std::string& entry) {
    try {
        Library loaded(library, entry);
    } catch (const SystemMessageException& e) {
        EXPECT_EQ(e.getMessageId(), 33u);
        return e.getSystemError();
    }
    // Reached when nothing was thrown; the 0 returned then fails the caller's comparison with 126
    // or 127 too.
    ADD_FAILURE() << "no exception for " << library << " " << entry;
    return 0;
}

TEST_F(LibraryTest, FindsTheNamedEntry) {
    Library library(VX_TEST_LIBRARY_PATH, "vxTestLibraryAnswer");
    ASSERT_TRUE(static_cast<bool>(library));
    EXPECT_EQ(library.entryAs<int (*)()>()(), 42);
    EXPECT_EQ(library.getProcAddress("noSuchEntry"), nullptr);
}

TEST_F(LibraryTest, MissingLibraryOrEntryThrowsMessage33WithTheLastError) {
    EXPECT_EQ(errorOfFailedLoad("no-such-library.dll", "anything"), 126u);
    EXPECT_EQ(errorOfFailedLoad(VX_TEST_LIBRARY_PATH, "noSuchEntry"), 127u);
}

TEST_F(LibraryTest, InjectedFaults) {
    if (!os::testing::unsupportedReason().empty())
        GTEST_SKIP() << os::testing::unsupportedReason();
    ASSERT_TRUE(os::testing::failLibraryLoad(VX_TEST_LIBRARY_PATH));
    EXPECT_EQ(errorOfFailedLoad(VX_TEST_LIBRARY_PATH, "vxTestLibraryAnswer"), 126u);
    // With the load fault still in place, the next load would end in 126 before the entry is
    // looked up.
    os::testing::clearLibraryFaults();
    ASSERT_TRUE(os::testing::hideLibraryEntry("vxTestLibraryAnswer"));
    EXPECT_EQ(errorOfFailedLoad(VX_TEST_LIBRARY_PATH, "vxTestLibraryAnswer"), 127u);
}

TEST(ScopedHandle, ClosesOnlyValidHandles) {
    { ScopedHandle none; }
    { ScopedHandle invalid(os::invalidHandle()); }
    ScopedHandle moved(os::invalidHandle());
    ScopedHandle target(std::move(moved));
    // The moved-from handle reads null, not the invalid value it held before the move.
    EXPECT_EQ(moved.get(), nullptr);
    EXPECT_FALSE(target.isValid());
}

TEST(RegistryExceptions, CloneDropsTheRegistryClassButKeepsTheCode) {
    if (const std::string reason = os::testing::errorTextsDifferReason(); !reason.empty())
        GTEST_SKIP() << reason;
    try {
        throw registry::KeyDoesNotExistException(2);
    } catch (const registry::KeyDoesNotExistException& e) {
        const std::unique_ptr<Exception> copy = e.clone();
        try {
            // The registry handler stands before the general one, so a copy that kept the registry
            // class lands there and fails the test.
            copy->raise();
        } catch (const registry::KeyDoesNotExistException&) {
            ADD_FAILURE() << "the copy must not keep the registry class";
        } catch (const SystemErrorCodeException& plain) {
            EXPECT_EQ(plain.getErrorCode(), 2u);
            EXPECT_EQ(plain.message(),
                      L"win32 0x00000002: The system cannot find the file specified.");
        }
    }
}

} // namespace
} // namespace vx::sys::win32
