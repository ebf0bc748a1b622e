#pragma once
// Where the monitor programs write their diagnostic lines (the standard output), and the check
// that reports a failed expression with its source module and line and lets the program go on.

#include <ostream>

namespace vx::annex {

// The standard output, unless setDiagnostics chose another stream.
std::ostream& diagnostics();
// Null returns to the standard output. Called before the program's threads start.
void setDiagnostics(std::ostream* stream);

// Writes "Check failed: <expression> (<module>:<line>)" and a new line.
void reportFailedCheck(const char* expression, const char* file, int line);

} // namespace vx::annex

#define VX_ANNEX_CHECK(expression)                                                                 \
    ((expression) ? static_cast<void>(0)                                                           \
                  : ::vx::annex::reportFailedCheck(#expression, __FILE__, __LINE__))
