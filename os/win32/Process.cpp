#include "os/Process.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os::process {

namespace {
// Quotes one argument so that the C runtime's command-line parser of the child gives it back
// exactly: backslashes count only before a quote, where they are doubled.
void appendArgument(std::string& commandLine, const std::string& argument) {
    if (!commandLine.empty())
        commandLine += ' ';
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        commandLine += argument;
        return;
    }
    commandLine += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            commandLine.append(backslashes * 2 + 1, '\\');
        else
            commandLine.append(backslashes, '\\');
        backslashes = 0;
        commandLine += c;
    }
    commandLine.append(backslashes * 2, '\\');
    commandLine += '"';
}
} // namespace

Process startProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::string commandLine;
    appendArgument(commandLine, program);
    for (const std::string& argument : arguments)
        appendArgument(commandLine, argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The program is named on its own, so no search path and no part of an argument can choose
    // another program.
    if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         nullptr, &startup, &started) == 0)
        return nullptr;
    ::CloseHandle(started.hThread);
    return started.hProcess;
}

std::uint32_t waitForProcess(Process process, std::uint32_t milliseconds) {
    switch (::WaitForSingleObject(process, milliseconds)) {
    case WAIT_OBJECT_0:
        return ErrorSuccess;
    case WAIT_TIMEOUT:
        return ErrorWaitTimeout;
    default:
        return ::GetLastError();
    }
}

bool processExitCode(Process process, std::uint32_t& code) {
    DWORD exitCode = 0;
    if (::GetExitCodeProcess(process, &exitCode) == 0)
        return false;
    code = exitCode;
    return true;
}

} // namespace vx::os::process
