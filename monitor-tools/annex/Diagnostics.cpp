#include "monitor-tools/annex/Diagnostics.h"

#include <cstring>
#include <iostream>

namespace vx::annex {

namespace {
std::ostream* diagnosticStream = nullptr;
} // namespace

std::ostream& diagnostics() {
    return diagnosticStream != nullptr ? *diagnosticStream : std::cout;
}

void setDiagnostics(std::ostream* stream) {
    diagnosticStream = stream;
}

void reportFailedCheck(const char* expression, const char* file, int line) {
    // The module is the source file's own name, without the folders of the build machine.
    const char* module = file;
    for (const char* c = file; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\')
            module = c + 1;
    }
    diagnostics() << "Check failed: " << expression << " (" << module << ":" << line << ")"
                  << std::endl;
}

} // namespace vx::annex
