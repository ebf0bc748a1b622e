// The registry, security and session hooks of os/Testing.h: the real system offers none of
// them, and tests that need them skip with unsupportedReason(). A system root is the one thing
// offered: a registry key of its own that stands for HKEY_LOCAL_MACHINE.

#include "os/Testing.h"

#include "os/win32/RegistryRoot.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace vx::os::testing {

namespace settings_testing {

// Below HKEY_CURRENT_USER: the test's machine settings are kept out of the machine's own.
constexpr const char* rootsKey = "Software\\Vextrel Test Roots";

// What a new machine's settings hold: the system's version values, which the core reads there.
constexpr const char* seededKeys[] = {
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
};

struct TestRoot {
    std::mutex lock;
    std::string path; // below HKEY_CURRENT_USER
    HKEY machine = nullptr;
    bool made = false; // by this process, which removes it again
};

TestRoot& testRoot() {
    static TestRoot root;
    return root;
}

void copyValues(HKEY from, HKEY to) {
    std::vector<char> name(16384);
    std::vector<BYTE> data(1 << 16);
    for (DWORD index = 0;; ++index) {
        auto nameLength = static_cast<DWORD>(name.size());
        auto size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG result = ::RegEnumValueA(from, index, name.data(), &nameLength, nullptr, &type,
                                            data.data(), &size);
        if (result == ERROR_NO_MORE_ITEMS)
            return;
        if (result == ERROR_SUCCESS)
            ::RegSetValueExA(to, name.data(), 0, type, data.data(), size);
    }
}

void seed(HKEY machine) {
    for (const char* path : seededKeys) {
        HKEY source = nullptr;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &source) != ERROR_SUCCESS)
            continue;
        HKEY target = nullptr;
        if (::RegCreateKeyExA(machine, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &target, nullptr) == ERROR_SUCCESS) {
            copyValues(source, target);
            ::RegCloseKey(target);
        }
        ::RegCloseKey(source);
    }
}

// Folders become key names: "\" separates keys.
std::string keyNameOf(std::string path) {
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

} // namespace settings_testing

bool setConsoleUser(const std::string&, const std::string&) {
    return false;
}
bool setNoConsoleSession() {
    return false;
}
bool setNoConsoleUser() {
    return false;
}
bool failImpersonation(bool) {
    return false;
}
std::string processUserSid() {
    return {};
}
bool denySecurityRead(void*) {
    return false;
}
bool setThreadOwnsWindows(bool) {
    return false;
}
void resetSecurityModel() {}

// The same folder gives the same key, so that the child processes a test starts with its root
// share the test's settings.
bool setSystemRoot(const std::string& path) {
    using namespace settings_testing;
    TestRoot& root = testRoot();
    std::lock_guard guard(root.lock);
    win32_backend::setMachineRoot(nullptr);
    if (root.machine != nullptr) {
        ::RegCloseKey(root.machine);
        root.machine = nullptr;
        if (root.made) {
            ::RegDeleteTreeA(HKEY_CURRENT_USER, root.path.c_str());
            ::RegDeleteKeyA(HKEY_CURRENT_USER, root.path.c_str());
        }
    }
    if (path.empty())
        return true;
    root.path = std::string(rootsKey) + "\\" + keyNameOf(path);
    HKEY machine = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, (root.path + "\\HKEY_LOCAL_MACHINE").c_str(), 0,
                          nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &machine,
                          &disposition) != ERROR_SUCCESS)
        return false;
    root.made = disposition == REG_CREATED_NEW_KEY;
    if (root.made)
        seed(machine);
    root.machine = machine;
    win32_backend::setMachineRoot(machine);
    return true;
}
ScopedSystemRoot::ScopedSystemRoot() = default;
ScopedSystemRoot::~ScopedSystemRoot() = default;
bool denyRegistryKey(const std::string&) {
    return false;
}
bool hideRegistryKey(const std::string&) {
    return false;
}
bool failRegistryNotifications(bool) {
    return false;
}
void clearRegistryFaults() {}
bool simulateRestart() {
    return false;
}

} // namespace vx::os::testing
