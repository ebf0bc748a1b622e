/*
 * Answers the test hooks on Windows: a hook with no counterpart here returns false, an empty list
 * or a text giving the reason, or does nothing, so a caller can tell that the hook had no effect.
 * Three parts do real work: the count of unstarted threads comes from the thread backend's own
 * records, the icon check asks the window system, and GuardedBuffer builds memory that faults on
 * an overrun.
 */
#include "os/Testing.h"

#include "os/win32/ThreadStarts.h"

#include <windows.h>

namespace vx::os::testing {

// The Windows backend calls the system itself: its loader, registry, security and sessions hold
// no test state, so no faults or model changes can be injected into them.
std::vector<std::wstring> startedCommandLines() {
    return {};
}

std::string unsupportedReason() {
    return "the Windows backend uses the system's own loader, registry, security and sessions, "
           "which take no injected faults or test state";
}

std::string debugOutputUncapturedReason() {
    return "debugger output goes to OutputDebugString, which standard error does not see";
}

bool failLibraryLoad(const std::string&) {
    return false;
}

bool hideLibraryEntry(const std::string&) {
    return false;
}

bool failExecutablePath(bool) {
    return false;
}

void clearLibraryFaults() {}

// Windows keeps no zombie state a test could look at, and a thread's right to raise its
// priority is not a per-thread capability there.
bool hasChildProcesses() {
    return false;
}

bool denyThreadPriorityRaise() {
    return false;
}

std::size_t suspendedThreadCount() {
    return win32_backend::unstartedThreadCount();
}

bool setMessageBoxAnswer(int, std::uint32_t) {
    return false;
}

std::vector<MessageBoxRecord> shownMessageBoxes() {
    return {};
}

void clearMessageBoxes() {}

bool setUserUiLanguage(std::uint16_t) {
    return false;
}
std::vector<std::wstring> openedUrls() {
    return {};
}
void resetDesktop() {}
std::vector<DialogRecord> recordedDialogs() {
    return {};
}
void forgetDialogs() {}

bool setModalDialogAnswer(int) {
    return false;
}
std::string acceleratorAltFromKeyboardReason() {
    return "the system reads Alt from the keyboard's live state, which a message does not carry";
}

// The return value says that this backend can answer at all; the answer itself is in hasIcons. A
// class not registered for the executable's module leaves hasIcons false, as does a class with
// only one of its two icons.
bool windowClassHasIcons(const std::u16string& className, bool& hasIcons) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    hasIcons = GetClassInfoExW(GetModuleHandleW(nullptr),
                               reinterpret_cast<const wchar_t*>(className.c_str()), &info) &&
               info.hIcon != nullptr && info.hIconSm != nullptr;
    return true;
}

bool trayIconTips(std::vector<std::string>&) {
    return false;
}

bool setSharedMemoryNamePrefix(const std::string&) {
    return false;
}

// Places the data so that its last byte touches a PAGE_NOACCESS page, and reading or writing one
// byte past the end faults at once. With 4096-byte pages, size 100 gives one data page, an
// 8192-byte mapping and data at offset 3996. The start is therefore only as aligned as the size
// allows.
GuardedBuffer::GuardedBuffer(std::size_t size) : size_(size) {
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    const std::size_t dataPages = (size + page - 1) / page;
    mappingSize_ = (dataPages + 1) * page;
    void* mapping = ::VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping == nullptr)
        return;
    auto* bytes = static_cast<unsigned char*>(mapping);
    DWORD previous = 0;
    // The mapping is recorded only after the guard page is in place, so a failure here leaves
    // mapping_ unset and the destructor has nothing to free.
    if (::VirtualProtect(bytes + dataPages * page, page, PAGE_NOACCESS, &previous) == 0) {
        ::VirtualFree(mapping, 0, MEM_RELEASE);
        return;
    }
    mapping_ = mapping;
    data_ = bytes + dataPages * page - size;
}

GuardedBuffer::~GuardedBuffer() {
    if (mapping_ != nullptr)
        ::VirtualFree(mapping_, 0, MEM_RELEASE);
}

bool setUpnpInterfaces(const std::vector<std::string>&) {
    return false;
}

// Empty, but it must be a complete type before the destructor deletes state_.
struct UpnpResponder::State {};

UpnpResponder::UpnpResponder(const std::string&, const std::string&, const std::string&) {}

UpnpResponder::~UpnpResponder() {
    delete state_;
}

bool UpnpResponder::announced() const {
    return false;
}

void UpnpResponder::withdraw() {}

std::vector<net::NeighbourEntry> recordedNeighbourEntries() {
    return {};
}

bool clearRecordedNeighbourEntries() {
    return false;
}

} // namespace vx::os::testing
