#include "core/sys/errors/DebugDirectory.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"

#include "os/DebugOutput.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/Paths.h"

namespace vx::sys {

namespace {
std::string folderOf(const std::string& path) {
    const std::string name = os::fileNameOf(path);
    return path.substr(0, path.size() - name.size());
}

bool usable(const std::string& candidate) {
    return !candidate.empty() && os::canAddFilesTo(candidate);
}
} // namespace

std::string executablePath() {
    std::string path = os::executablePath();
    if (path.empty())
        throw SystemError(1, os::lastError());
    return path;
}

std::string executableName() {
    return os::baseNameOf(executablePath());
}

std::string executableDirectory() {
    return folderOf(executablePath());
}

std::string temporaryDirectory() {
    return os::temporaryPath();
}

std::string debugLocationOption() {
    try {
        option::RegistryDataStore core("Core", false);
        option::String location("DebugLocation", "", "folder for log files and crash dumps",
                                "folder");
        location.setMachineOnly(true);
        location.load(core);
        return location.get();
    } catch (...) {
        // Any failure leaves the location unset. The line goes to the debugger, not to the log:
        // the log system asks while it is still choosing its own directory.
        try {
            os::writeDebugOutput("\"DebugLocation\" not read, no debug location set: " +
                                 describeCurrentException() + "\n");
        } catch (...) {
            // Out of memory while describing it: nothing more can be said.
        }
        return {};
    }
}

std::string debugDirectory(bool preferTemporary) {
    if (preferTemporary && usable(temporaryDirectory()))
        return temporaryDirectory();
    if (const std::string location = debugLocationOption(); usable(location))
        return location;
    // Asked without raising: a platform that cannot name the executable leaves the temporary
    // folder as the candidate.
    if (const std::string executable = folderOf(os::executablePath()); usable(executable))
        return executable;
    if (const std::string temporary = temporaryDirectory(); usable(temporary))
        return temporary;
    return {};
}

bool fileExists(const std::wstring& path) {
    return os::fileExists(path);
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern) {
    return os::listFiles(folder, pattern.empty() ? std::string("*") : pattern);
}

std::vector<std::wstring> listFiles(const std::wstring& folder, const std::wstring& pattern) {
    return os::listFiles(folder, pattern.empty() ? std::wstring(L"*") : pattern);
}

} // namespace vx::sys
