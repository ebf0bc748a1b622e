#pragma once
// Command lines of the Linux backend's process model: split into arguments by the platform's
// rules, and recorded for the tests.

#include <string>
#include <vector>

namespace vx::os::linux_backend {

// Blanks separate arguments outside double quotes; 2n backslashes before a quote are n
// backslashes and the quote opens or closes a quoted part, 2n+1 are n and a literal quote;
// other backslashes are themselves. The words in UTF-8.
std::vector<std::string> splitCommandLine(const std::wstring& commandLine);

void recordCommandLine(const std::wstring& commandLine);
std::vector<std::wstring> recordedCommandLines();

} // namespace vx::os::linux_backend
