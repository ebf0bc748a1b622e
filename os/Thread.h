#pragma once
// Platform threads, their priority and debugger name, and thread-local storage slots.

#include "os/Handle.h"
#include "os/Security.h"

#include <cstdint>
#include <string>

namespace vx::os {

using ThreadEntry = std::uint32_t (*)(void* parameter);

// CreateThread, suspended, with default security and stack size. The handle is waitable
// (os/Wait.h): it becomes signalled when the thread has ended. Null on failure, with lastError().
// Closing the handle of a thread that was never resumed ends it as cancelSuspendedThread does.
Handle createSuspendedThread(ThreadEntry entry, void* parameter, std::uint32_t& threadId);

// Lets a suspended thread run its entry; false on failure, with lastError().
bool resumeThread(Handle thread);

// SetThreadToken of a suspended thread: it runs under that impersonation token from its first
// instruction. The caller keeps and closes its token. False with lastError() on failure.
bool setThreadToken(Handle thread, security::Token token);

// Ends a thread that was created suspended and never resumed without running its entry, so that
// its platform resources go; the handle must still be closed. False when the thread was resumed
// already or is no such thread (lastError() 6).
bool cancelSuspendedThread(Handle thread);

std::uint32_t currentThreadId();
std::uint32_t currentProcessId();

// The calling thread's relative priority in Windows terms: -15 idle, -2 lowest, -1 below normal,
// 0 normal, 1 above normal, 2 highest, 15 time critical; any other value fails with lastError()
// 87. Where the process may not raise its priority (here: lower its nice value) the call fails
// with lastError() 5 and the thread keeps the priority it had; currentThreadPriority() reports
// the priority last applied, so it always tells what the thread runs at.
bool setCurrentThreadPriority(int priority);
int currentThreadPriority();

// The name a debugger shows for the calling thread (cut to the platform's limit, 15 characters
// here).
void setCurrentThreadDebuggerName(const std::string& name);

// Connects the calling thread to the desktop (GetDesktopWindow), so that window functions work
// on it; there is no desktop here and nothing happens.
void attachToDesktop();

// Thread-local storage slots (TlsAlloc and friends). A new slot holds null on every thread.
constexpr std::uint32_t TlsOutOfIndexes = 0xFFFFFFFF;
std::uint32_t allocateTlsSlot();
void* tlsValue(std::uint32_t slot);
bool setTlsValue(std::uint32_t slot, void* value);
bool freeTlsSlot(std::uint32_t slot);

} // namespace vx::os
