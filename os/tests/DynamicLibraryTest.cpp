/*
 * Loads a small test module from the program's own folder and calls its exported functions through
 * typed pointers. The answers show which state belongs to the module, such as its own path, and
 * which to the whole process, such as handles. The failure tests read lastError right after the
 * call that sets it.
 */
#include "os/DynamicLibrary.h"

#include "os/Error.h"
#include "os/Event.h"
#include "os/Handle.h"
#include "os/Paths.h"

#include <gtest/gtest.h>

namespace vx::os {
namespace {

// Cuts the file name off the program's path and keeps the separator: /a/b/test less the 4 letters
// of test leaves /a/b/.
std::string besideProgram(const std::string& fileName) {
    const std::string program = executablePath();
    return program.substr(0, program.size() - fileNameOf(program).size()) + fileName;
}

const std::string testModule = besideProgram(VX_TEST_MODULE_FILE_NAME);

// Frees the library when the test ends, however it ends.
struct LoadedLibrary {
    explicit LoadedLibrary(const std::string& fileName) : handle(loadLibrary(fileName)) {}
    // A failed load leaves handle null, so freeLibrary must accept null, as the last test checks.
    ~LoadedLibrary() { freeLibrary(handle); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    LibraryHandle handle;
};

TEST(DynamicLibrary, CodeInsideAModuleFindsTheModuleItselfNotTheProgram) {
    LoadedLibrary library(testModule);
    ASSERT_NE(library.handle, nullptr) << testModule << ": error " << lastError();
    // The casts must match the module's own signatures, which the compiler cannot check.
    auto* answer =
        reinterpret_cast<int (*)()>(findLibraryEntry(library.handle, "vxTestModuleAnswer"));
    auto* pathOf =
        reinterpret_cast<int (*)(char*, int)>(findLibraryEntry(library.handle, "vxTestModulePath"));
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(pathOf, nullptr);
    EXPECT_EQ(answer(), 42);
    char path[4096];
    ASSERT_GT(pathOf(path, sizeof path), 0);
    EXPECT_EQ(std::string(path), testModule);
    // Called from the program, the same question gives the program's path.
    EXPECT_EQ(modulePath(), executablePath());
}

// A host signals the events of the core it loaded, each with its own copy of this layer: the
// handles are the process's, as on Windows.
TEST(DynamicLibrary, AModulesHandlesAreTheProcesss) {
    LoadedLibrary library(testModule);
    ASSERT_NE(library.handle, nullptr);
    auto* create =
        reinterpret_cast<void* (*)()>(findLibraryEntry(library.handle, "vxTestModuleCreateEvent"));
    auto* isSet = reinterpret_cast<int (*)(void*)>(
        findLibraryEntry(library.handle, "vxTestModuleEventIsSet"));
    auto* close = reinterpret_cast<int (*)(void*)>(
        findLibraryEntry(library.handle, "vxTestModuleCloseHandle"));
    ASSERT_TRUE(create && isSet && close);

    const auto made = static_cast<Handle>(create());
    ASSERT_TRUE(isValidHandle(made));
    // The module sees each change the program makes, through the same handle value.
    EXPECT_EQ(isSet(made), 0);
    EXPECT_TRUE(setEvent(made));
    EXPECT_EQ(isSet(made), 1);
    EXPECT_TRUE(resetEvent(made));
    EXPECT_EQ(isSet(made), 0);
    // Closed by the module, the handle is gone for the program too.
    EXPECT_EQ(close(made), 1);
    EXPECT_FALSE(closeHandle(made));
}

TEST(DynamicLibrary, ReportsTheWin32NumbersOfWhatIsAbsent) {
    // Cleared first, so that a number left by an earlier call cannot pass for this one's.
    setLastError(ErrorSuccess);
    EXPECT_EQ(loadLibrary(besideProgram("vx-no-such-module.dll")), nullptr);
    EXPECT_EQ(lastError(), ErrorModNotFound);

    LoadedLibrary library(testModule);
    ASSERT_NE(library.handle, nullptr);
    setLastError(ErrorSuccess);
    EXPECT_EQ(findLibraryEntry(library.handle, "vxNoSuchEntry"), nullptr);
    EXPECT_EQ(lastError(), ErrorProcNotFound);

    EXPECT_EQ(findLibraryEntry(nullptr, "vxTestModuleAnswer"), nullptr);
    EXPECT_EQ(lastError(), ErrorInvalidHandle);
    freeLibrary(nullptr);
}

} // namespace
} // namespace vx::os
