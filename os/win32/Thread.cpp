/*
 * Creates, resumes and cancels suspended threads, and wraps thread priority, names and TLS slots,
 * copying system errors into the library's own last error. A new thread gets a heap StartRecord
 * that is also listed by handle until the thread is resumed, cancelled or ended. Whichever of
 * those calls takes the record out of the list decides whether the entry runs, and the thread
 * itself deletes the record once it starts. The list is shared by all threads and guarded by its
 * lock.
 */
#include "os/Thread.h"

#include "os/Error.h"
#include "os/win32/AnsiText.h"
#include "os/win32/NativeHandles.h"
#include "os/win32/ThreadStarts.h"

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>

namespace vx::os {

namespace {

// What a thread runs: the caller's entry, unless the thread is cancelled before it was resumed.
struct StartRecord {
    ThreadEntry entry;
    void* parameter;
    // Set before the thread is resumed and read once as it starts; the release store pairs with
    // the acquire load in threadStart.
    std::atomic<bool> cancelled{false};
};

// The start records of threads not yet resumed, by handle.
struct SuspendedThreads {
    std::mutex lock;
    std::map<Handle, StartRecord*> records;

    static SuspendedThreads& instance() {
        static SuspendedThreads threads;
        return threads;
    }

    // Finds and removes under one lock, so when two calls race on the same handle only one gets
    // the record. The record is not deleted here, because the thread still needs it.
    StartRecord* take(Handle thread) {
        std::lock_guard guard(lock);
        const auto found = records.find(thread);
        if (found == records.end())
            return nullptr;
        StartRecord* record = found->second;
        records.erase(found);
        return record;
    }
};

// Runs on the new thread and owns the record from here on. A cancelled thread skips the entry and
// exits with code 0, but still frees the record.
DWORD WINAPI threadStart(void* argument) {
    auto* record = static_cast<StartRecord*>(argument);
    DWORD result = 0;
    if (!record->cancelled.load(std::memory_order_acquire))
        result = record->entry(record->parameter);
    delete record;
    return result;
}

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

} // namespace

// On failure no thread exists to free the record, so it is deleted here, and threadId keeps its
// old value.
Handle createSuspendedThread(ThreadEntry entry, void* parameter, std::uint32_t& threadId) {
    auto* record = new StartRecord{entry, parameter};
    DWORD id = 0;
    HANDLE thread = ::CreateThread(nullptr, 0, threadStart, record, CREATE_SUSPENDED, &id);
    if (thread == nullptr) {
        setLastError(::GetLastError());
        delete record;
        return nullptr;
    }
    threadId = id;
    SuspendedThreads& suspended = SuspendedThreads::instance();
    std::lock_guard guard(suspended.lock);
    // The thread is still suspended, so it cannot have run and deleted the record before it is
    // listed.
    suspended.records[win32_backend::handleOf(thread)] = record;
    return win32_backend::handleOf(thread);
}

// The record is dropped from the list but stays alive for threadStart. A handle without a record
// is still resumed, since a thread may have been suspended by other means.
bool resumeThread(Handle thread) {
    SuspendedThreads::instance().take(thread);
    if (::ResumeThread(thread) != static_cast<DWORD>(-1))
        return true;
    setLastError(::GetLastError());
    return false;
}

bool setThreadToken(Handle thread, security::Token token) {
    HANDLE target = thread;
    if (::SetThreadToken(&target, token))
        return true;
    setLastError(::GetLastError());
    return false;
}

// Cancels by letting the thread run with the flag set, so it ends through threadStart and frees
// its record. A thread already resumed or cancelled has no record left and gives
// ErrorInvalidHandle.
bool cancelSuspendedThread(Handle thread) {
    StartRecord* record = SuspendedThreads::instance().take(thread);
    if (record == nullptr) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    record->cancelled.store(true, std::memory_order_release);
    if (::ResumeThread(thread) != static_cast<DWORD>(-1))
        return true;
    setLastError(::GetLastError());
    return false;
}

namespace win32_backend {

// Does nothing for a handle without a record, so closing a started thread's handle never resumes
// it. It must run while the handle is still open, because ResumeThread needs it.
void endUnstartedThread(Handle thread) {
    StartRecord* record = SuspendedThreads::instance().take(thread);
    if (record == nullptr)
        return;
    record->cancelled.store(true, std::memory_order_release);
    ::ResumeThread(thread);
}

std::size_t unstartedThreadCount() {
    SuspendedThreads& suspended = SuspendedThreads::instance();
    std::lock_guard guard(suspended.lock);
    return suspended.records.size();
}

} // namespace win32_backend

std::uint32_t currentThreadId() {
    return ::GetCurrentThreadId();
}

std::uint32_t currentProcessId() {
    return ::GetCurrentProcessId();
}

bool setCurrentThreadPriority(int priority) {
    if (::SetThreadPriority(::GetCurrentThread(), priority))
        return true;
    setLastError(::GetLastError());
    return false;
}

int currentThreadPriority() {
    return ::GetThreadPriority(::GetCurrentThread());
}

void setCurrentThreadDebuggerName(const std::string& name) {
    // Windows 10 1607 and later; older systems show no name.
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr)
        return;
    const auto setDescription = reinterpret_cast<SetThreadDescriptionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
    if (setDescription == nullptr)
        return;
    std::wstring wide;
    if (!win32_backend::ansiToWide(name, wide))
        return;
    setDescription(::GetCurrentThread(), wide.c_str());
}

// A process connects to its window station and desktop through its first user32 calls; the
// returned window is not needed.
void attachToDesktop() {
    ::GetDesktopWindow();
}

std::uint32_t allocateTlsSlot() {
    const DWORD slot = ::TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES)
        setLastError(::GetLastError());
    return slot;
}

// A stored null and a failure both return null. TlsGetValue clears the system error on success, so
// copying it every time lets the caller tell the two apart.
void* tlsValue(std::uint32_t slot) {
    void* value = ::TlsGetValue(slot);
    setLastError(::GetLastError());
    return value;
}

bool setTlsValue(std::uint32_t slot, void* value) {
    if (::TlsSetValue(slot, value))
        return true;
    setLastError(::GetLastError());
    return false;
}

bool freeTlsSlot(std::uint32_t slot) {
    if (::TlsFree(slot))
        return true;
    setLastError(::GetLastError());
    return false;
}

} // namespace vx::os
