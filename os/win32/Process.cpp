/*
 * Starts, waits for and ends processes, and gives this process's own arguments. The start
 * functions return a process handle that the caller then owns, or null with the reason left in
 * setLastError; the thread handle that comes with it is closed at once. startProcess quotes
 * separate arguments itself, while the command-line variants pass their text on as given through
 * startIn. A typical caller starts a process, waits with waitForProcess and then reads
 * processExitCode.
 */
#include "os/Process.h"

#include "os/Error.h"
#include "os/win32/AnsiText.h"
#include "os/win32/NativeHandles.h"

#include <windows.h>

#include <string>

namespace vx::os::process {

namespace {

// One argument as the runtime's command-line parser reads it back: quoted when it is empty or
// holds blanks or quotes, with backslashes before a quote doubled.
std::wstring quotedArgument(const std::wstring& argument) {
    // Backslashes alone need no quoting, since the parser takes them literally unless a quote
    // follows.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // With a\"b one backslash is pending at the quote, so 1 * 2 + 1 = 3 are written before it;
        // the parser reads these back as one backslash and a literal quote. Before other
        // characters the count stays unchanged.
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

// CreateProcessW or CreateProcessAsUserW of the command line in the folder (null: the caller's).
Process startIn(const std::wstring& commandLine, bool hidden, security::Token token,
                const wchar_t* folder);

} // namespace

// The program is given both as the application name and as the first argument, so the system does
// not have to guess where its path ends and does not search for it.
Process startProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring application;
    if (!win32_backend::ansiToWide(program, application)) {
        setLastError(::GetLastError());
        return nullptr;
    }
    std::wstring commandLine = quotedArgument(application);
    for (const std::string& argument : arguments) {
        std::wstring wide;
        if (!win32_backend::ansiToWide(argument, wide)) {
            setLastError(::GetLastError());
            return nullptr;
        }
        commandLine += L" " + quotedArgument(wide);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information{};
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, nullptr, &startup, &information)) {
        setLastError(::GetLastError());
        return nullptr;
    }
    ::CloseHandle(information.hThread);
    return win32_backend::handleOf(information.hProcess);
}

// The window is hidden through the show state, which a program may override by showing its window
// explicitly. The new process group keeps a Ctrl+C in the caller's console from reaching the
// program.
Process startHiddenProgram(const std::string& program) {
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION information{};
    if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &information)) {
        setLastError(::GetLastError());
        return nullptr;
    }
    ::CloseHandle(information.hThread);
    return win32_backend::handleOf(information.hProcess);
}

// Termination is only begun when this returns; wait on the handle to know that the process has
// gone.
bool terminateProcess(Process process, std::uint32_t exitCode) {
    if (!::TerminateProcess(process, exitCode)) {
        setLastError(::GetLastError());
        return false;
    }
    return true;
}

// No application name is passed on, so the system takes the program from the start of the text; a
// path with blanks must be quoted by the caller.
Process startCommandLine(const std::wstring& commandLine, bool hidden, security::Token token) {
    return startIn(commandLine, hidden, token, nullptr);
}

Process startCommandLineIn(const std::wstring& commandLine, const std::wstring& folder) {
    return startIn(commandLine, false, nullptr, folder.c_str());
}

// Returns the text behind the program name as it was typed, quotes included and not split: "C:\My
// App\a.exe" /x "b c" gives /x "b c".
std::string ownArguments() {
    const char* text = ::GetCommandLineA();
    // The program name ends at its closing quote when it starts with one, else at a blank.
    if (*text == '"') {
        ++text;
        while (*text != '\0' && *text != '"')
            ++text;
        if (*text == '"')
            ++text;
    } else {
        while (*text != '\0' && *text != ' ' && *text != '\t')
            ++text;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

namespace {

Process startIn(const std::wstring& commandLine, bool hidden, security::Token token,
                const wchar_t* folder) {
    // The wide call may write into its command line, so it gets a copy rather than the caller's
    // constant string.
    std::wstring buffer = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    DWORD flags = 0;
    if (hidden) {
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        flags = CREATE_NO_WINDOW;
    }
    PROCESS_INFORMATION information{};
    // The environment is null in both calls, so even a process started under another user's token
    // gets the caller's environment.
    const BOOL started =
        token != nullptr
            ? ::CreateProcessAsUserW(token, nullptr, buffer.data(), nullptr, nullptr, FALSE, flags,
                                     nullptr, folder, &startup, &information)
            : ::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, flags, nullptr,
                               folder, &startup, &information);
    if (!started) {
        setLastError(::GetLastError());
        return nullptr;
    }
    ::CloseHandle(information.hThread);
    return win32_backend::handleOf(information.hProcess);
}

} // namespace

void exitProcess(std::uint32_t code) {
    ::ExitProcess(code);
}

// A timeout of 0 only polls. Success and timeout have codes of their own, and a failed wait gives
// the system's error.
std::uint32_t waitForProcess(Process process, std::uint32_t milliseconds) {
    switch (::WaitForSingleObject(process, milliseconds)) {
    case WAIT_OBJECT_0:
        return ErrorSuccess;
    case WAIT_TIMEOUT:
        return ErrorWaitTimeout;
    default:
        return static_cast<std::uint32_t>(::GetLastError());
    }
}

// A process that is still running also succeeds here, with the code 259 (STILL_ACTIVE), so wait
// for its end first.
bool processExitCode(Process process, std::uint32_t& code) {
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process, &exitCode)) {
        setLastError(::GetLastError());
        return false;
    }
    code = exitCode;
    return true;
}

} // namespace vx::os::process
