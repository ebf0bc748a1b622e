#include "os/common/SharedSurfaceTable.h"

#include <dlfcn.h>

namespace vx::os::d3d11 {

namespace {

// The shape of the table that copies of this layer in one process must agree on to share it.
constexpr std::uint64_t SharedTableLayout = 0x5658534653540001ULL ^ sizeof(SharedSurfaceTable);

SharedSurfaceTable* ownTable() {
    static SharedSurfaceTable* instance = new SharedSurfaceTable;
    return instance;
}

} // namespace

SharedSurfaceTable& sharedSurfaceTable() {
    // A program hosting the core exports its entry below, as it does its handle table; a copy of
    // this layer in a module it loads then finds the program's surfaces there.
    static SharedSurfaceTable* instance = [] {
        using Entry = void* (*)(std::uint64_t);
        void* exported = ::dlsym(RTLD_DEFAULT, "vxOsSharedSurfaceTable");
        if (exported == nullptr)
            return ownTable();
        void* shared = reinterpret_cast<Entry>(exported)(SharedTableLayout);
        return shared != nullptr ? static_cast<SharedSurfaceTable*>(shared) : ownTable();
    }();
    return *instance;
}

} // namespace vx::os::d3d11

// The process's shared surfaces for the copies of this layer in the modules a program loads; a
// copy built with another layout gets none and keeps its own. Only programs export it.
extern "C" __attribute__((visibility("default"))) void*
vxOsSharedSurfaceTable(std::uint64_t layout) {
    using namespace vx::os::d3d11;
    return layout == SharedTableLayout ? ownTable() : nullptr;
}
