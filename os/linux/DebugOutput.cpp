// Linux has no debugger output channel: what a Windows debugger would receive goes to standard
// error, where a developer running the program sees it and a test can capture it.

#include "os/DebugOutput.h"

#include <cstdio>

namespace vx::os {

void writeDebugOutput(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace vx::os
