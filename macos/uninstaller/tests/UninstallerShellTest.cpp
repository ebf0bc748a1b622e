/*
 * Tests the shell against a recording runtime instead of the platform's, so no application starts.
 * Both calls write to one list, which shows their order as well as their arguments.
 */
#include "macos/uninstaller/UninstallerShell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::macos {
namespace {

// Records the platform calls in their order.
class RecordingRuntime final : public IApplicationRuntime {
public:
    void initializeScriptRuntime() override { calls.push_back("ASKInitialize"); }
    // Joins the count and the arguments into one line, so a single comparison covers both.
    int runApplication(int argumentCount, const char** arguments) override {
        std::string call = "NSApplicationMain " + std::to_string(argumentCount);
        for (int i = 0; i < argumentCount; ++i)
            call += std::string(" ") + arguments[i];
        calls.push_back(call);
        return result;
    }
    std::vector<std::string> calls;
    int result = 0;
};

TEST(UninstallerShell, InitialisesTheScriptRuntimeThenRunsTheApplicationWithTheArguments) {
    RecordingRuntime runtime;
    // Differs from the default of 0, so the result is seen to come from the runtime.
    runtime.result = 3;
    const char* arguments[] = {"/Applications/Uninstaller.app/Contents/MacOS/Uninstaller",
                               "-psn_0_12345"};
    EXPECT_EQ(runUninstallerShell(runtime, 2, arguments), 3);
    // Comparing the whole list also fails on an extra or repeated call.
    EXPECT_EQ(runtime.calls,
              (std::vector<std::string>{"ASKInitialize",
                                        "NSApplicationMain 2 "
                                        "/Applications/Uninstaller.app/Contents/MacOS/Uninstaller "
                                        "-psn_0_12345"}));
}

} // namespace
} // namespace vx::macos
