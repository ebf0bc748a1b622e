/*
 * Reads the setting that chooses between one fixed dump name and stamped names; a failed read
 * costs only the unique name, because it ends in a warning and the answer false, not in an
 * exception.
 */
#include "core/sys/errors/CrashDump.h"

#include "core/sys/errors/ErrorHandlers.h"
#include "core/sys/errors/Exceptions.h"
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
        VX_LOG_AT(errorHandlerLogger(), Logger::Warn)
            << "\"EnableUniqueDmpFiles\" not read, the dump takes the fixed name: "
            << describeCurrentException();
        return false;
    }
}

} // namespace vx::sys
