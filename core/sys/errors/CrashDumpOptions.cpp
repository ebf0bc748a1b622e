#include "core/sys/errors/CrashDump.h"

#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"

namespace vx::sys {

bool uniqueDumpFilesEnabled() {
    try {
        option::RegistryDataStore store("Core", true, false);
        option::Bool unique("EnableUniqueDmpFiles", false, "");
        unique.load(store);
        return unique.get();
    } catch (...) {
        return false;
    }
}

} // namespace vx::sys
