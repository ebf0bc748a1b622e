// The registry, security and session hooks of os/Testing.h: the real system offers none of
// them, and tests that need them skip with unsupportedReason(). A system root is the one thing
// offered: a registry key of its own that stands for HKEY_LOCAL_MACHINE.

#include "os/Testing.h"

#include "os/win32/RegistryRoot.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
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

void removeKey(const std::string& path) {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

// The root in use, and the keys this process made for roots, which it removes when it ends.
struct TestRoot {
    std::mutex lock;
    std::string name; // empty: the system's own settings
    HKEY machine = nullptr;
    std::set<std::string> made;

    ~TestRoot() {
        win32_backend::setMachineRoot(nullptr);
        if (machine != nullptr)
            ::RegCloseKey(machine);
        for (const std::string& path : made)
            removeKey(path);
    }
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

std::string keyPathOf(const std::string& name) {
    return std::string(rootsKey) + "\\" + keyNameOf(name);
}

// Makes HKEY_LOCAL_MACHINE stand for the root of that name (the same name, the same key, also in
// other processes), or for the system's own settings when the name is empty. Under root.lock.
bool enter(TestRoot& root, const std::string& name) {
    win32_backend::setMachineRoot(nullptr);
    if (root.machine != nullptr)
        ::RegCloseKey(root.machine);
    root.machine = nullptr;
    root.name.clear();
    if (name.empty())
        return true;
    const std::string path = keyPathOf(name);
    HKEY machine = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, (path + "\\HKEY_LOCAL_MACHINE").c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &machine,
                          &disposition) != ERROR_SUCCESS)
        return false;
    if (disposition == REG_CREATED_NEW_KEY) {
        seed(machine);
        root.made.insert(path);
    }
    root.machine = machine;
    root.name = name;
    win32_backend::setMachineRoot(machine);
    return true;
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
bool setAdministrator(bool) {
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
bool setInputDesktop(const std::string&) {
    return false;
}
bool denyDesktop(const std::string&) {
    return false;
}
void resetSecurityModel() {}

// The same folder gives the same key, so that the child processes a test starts with its root
// share the test's settings.
bool setSystemRoot(const std::string& path) {
    settings_testing::TestRoot& root = settings_testing::testRoot();
    std::lock_guard guard(root.lock);
    return settings_testing::enter(root, path);
}

// Nothing of this backend lives in files, so the root has no folder (path() stays empty); its
// name only tells its settings apart.
ScopedSystemRoot::ScopedSystemRoot() {
    static std::atomic<unsigned> counter{0};
    const std::string name = "scoped-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount64()) + "-" + std::to_string(counter++);
    settings_testing::TestRoot& root = settings_testing::testRoot();
    std::lock_guard guard(root.lock);
    previous_ = root.name;
    settings_testing::enter(root, name);
}

ScopedSystemRoot::~ScopedSystemRoot() {
    settings_testing::TestRoot& root = settings_testing::testRoot();
    std::lock_guard guard(root.lock);
    const std::string own = root.name;
    settings_testing::enter(root, previous_);
    if (!own.empty() && root.made.erase(settings_testing::keyPathOf(own)) != 0)
        settings_testing::removeKey(settings_testing::keyPathOf(own));
}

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
std::int64_t registryFlushCount() {
    return -1;
}
bool fileSystemRedirectionOff() {
    return false;
}

bool setWow64Process(bool) {
    return false;
}
bool installModelService(const std::string&, std::uint32_t, const ModelServiceState&) {
    return false;
}
bool setModelServiceState(const std::string&, const ModelServiceState&) {
    return false;
}
std::vector<std::string> modelServiceRequests(const std::string&) {
    return {};
}
std::uint32_t modelServiceStatusQueries(const std::string&) {
    return 0;
}

} // namespace vx::os::testing

namespace vx::os::testing {

// The real file system has no in-use marks, restart faults or readable restart list of ours.
bool lockRegistryValues(const std::string&) {
    return false;
}

bool setFileInUse(const std::wstring&, bool) {
    return false;
}
bool plantFileLink(const std::wstring&, const std::wstring&) {
    return false;
}

bool failRestartDeletes(bool) {
    return false;
}
std::vector<std::wstring> pendingRestartDeletes() {
    return {};
}
std::string modelFilePath(const std::wstring&) {
    return {};
}
// Installed products are the machine's own.
bool addModelMsiProduct(const std::wstring&, const std::wstring&, const std::wstring&) {
    return false;
}
// Signatures are the real ones: tests that need a chosen signer skip.
bool setFileSignature(const std::wstring&, std::uint32_t, const std::wstring&) {
    return false;
}

} // namespace vx::os::testing
