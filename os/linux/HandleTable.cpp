#include "os/linux/HandleTable.h"
#include "os/Security.h"

#include "os/Error.h"

#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <mutex>
#include <unordered_map>

namespace vx::os {

namespace linux_backend {
namespace {
struct Table {
    std::mutex lock;
    std::unordered_map<Handle, std::shared_ptr<KernelObject>> objects;
    // Handles are small multiples of 4, as on Windows, and never reused while the process runs,
    // so a stale handle cannot reach a newer object.
    std::uintptr_t next = 4;
};

// The table itself is never destroyed: a detached thread may still close a handle while the
// process ends.
std::atomic<Table*> madeTable{nullptr};

Table* ownTable() {
    static Table* instance = [] {
        auto* made = new Table;
        madeTable.store(made);
        return made;
    }();
    return instance;
}

// The shape of the table that copies of this backend in one process must agree on to share it.
constexpr std::uint64_t SharedTableLayout = 0x56584F5348540001ULL ^ sizeof(Table);

Table& table() {
    // A program hosting the core (a module with its own copy of this backend) exports its entry
    // below; a handle the core makes is then one the host can signal, as on Windows, where the
    // kernel keeps the handles of the whole process. Anything else keeps a table of its own.
    static Table* instance = [] {
        using Entry = void* (*)(std::uint64_t);
        void* exported = ::dlsym(RTLD_DEFAULT, "vxOsProcessHandleTable");
        if (exported == nullptr)
            return ownTable();
        void* shared = reinterpret_cast<Entry>(exported)(SharedTableLayout);
        return shared != nullptr ? static_cast<Table*>(shared) : ownTable();
    }();
    return *instance;
}

// Closes every handle still open when the process ends, as the platform does.
struct ClosedAtExit {
    ~ClosedAtExit() {
        // A copy of the backend that never made a handle (a module's) has nothing to close.
        if (madeTable.load() == nullptr)
            return;
        Table& t = table();
        for (;;) {
            std::unordered_map<Handle, std::shared_ptr<KernelObject>> open;
            {
                std::lock_guard guard(t.lock);
                open.swap(t.objects);
            }
            if (open.empty())
                return;
            // Released outside the lock: a destructor may close other handles.
            open.clear();
        }
    }
} closedAtExit;
} // namespace
} // namespace linux_backend
} // namespace vx::os

// The process's handle table for the copies of this backend in the modules a program loads; a
// copy built with another table layout gets none and keeps its own. Only programs export it (the
// test host's library asks its programs to), never the core, whose exports are its two entries.
extern "C" __attribute__((visibility("default"))) void*
vxOsProcessHandleTable(std::uint64_t layout) {
    using namespace vx::os::linux_backend;
    return layout == SharedTableLayout ? ownTable() : nullptr;
}

namespace vx::os {
namespace linux_backend {

Handle registerHandle(std::shared_ptr<KernelObject> object) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    const auto handle = reinterpret_cast<Handle>(t.next);
    t.next += 4;
    t.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> lookupHandle(Handle handle) {
    Table& t = table();
    std::lock_guard guard(t.lock);
    const auto found = t.objects.find(handle);
    if (found == t.objects.end()) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    return found->second;
}
} // namespace linux_backend

bool closeHandle(Handle handle) {
    std::shared_ptr<linux_backend::KernelObject> object;
    {
        linux_backend::Table& t = linux_backend::table();
        std::lock_guard guard(t.lock);
        const auto found = t.objects.find(handle);
        if (found == t.objects.end()) {
            setLastError(ErrorInvalidHandle);
            return false;
        }
        object = std::move(found->second);
        t.objects.erase(found);
    }
    // The object is told and released outside the table's lock: either may close other handles.
    object->handleClosed();
    return true;
}

} // namespace vx::os

namespace vx::os {

bool closeHandle(security::Token token) {
    return closeHandle(linux_backend::tableHandle(token));
}

} // namespace vx::os
