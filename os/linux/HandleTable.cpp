#include "os/linux/HandleTable.h"
#include "os/Security.h"

#include "os/Error.h"

#include <atomic>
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

Table& table() {
    static Table* instance = [] {
        auto* made = new Table;
        madeTable.store(made);
        return made;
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
