#pragma once
// Runs a helper program built beside the running test program and gives its exit code, for the
// tests whose subject reads the system once per process.

#include "os/Handle.h"
#include "os/Paths.h"
#include "os/Process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::test {

// The program of that name in the running program's folder, with ".exe" where programs carry it.
inline std::string siblingProgram(const std::string& name) {
    const std::string self = os::executablePath();
    const std::string folder = self.substr(0, self.size() - os::fileNameOf(self).size());
    const bool windows = self.size() > 4 && self.compare(self.size() - 4, 4, ".exe") == 0;
    return folder + name + (windows ? ".exe" : "");
}

// The exit code of the program run with these arguments; a start or a wait that fails fails the
// test, and gives 0.
inline std::uint32_t exitCodeOf(const std::string& program,
                                const std::vector<std::string>& arguments) {
    const os::OwnedHandle child(os::process::startProcess(program, arguments));
    EXPECT_NE(child.get(), nullptr);
    if (child.get() == nullptr)
        return 0;
    EXPECT_EQ(os::process::waitForProcess(child.get(), 60000), 0u);
    std::uint32_t code = 0;
    os::process::processExitCode(child.get(), code);
    return code;
}

} // namespace vx::sys::test
