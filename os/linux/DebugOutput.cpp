#include "os/DebugOutput.h"

#include <cstdio>

namespace vx::os {

void writeDebugOutput(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace vx::os
