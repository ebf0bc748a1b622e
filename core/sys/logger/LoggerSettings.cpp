#include "core/sys/logger/LoggerSettings.h"

#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/settings/PersistTree.h"

namespace vx::sys::Logger {

LineKey lineKeyOf(const PersistValues& machineLoggerValues) {
    const std::string text = machineLoggerValues.getString("lineKey", std::string());
    return parseLineKey(text).value_or(builtInLineKey());
}

std::optional<PersistValues> PersistLoggerSettings::read(const std::string& path, bool user) {
    try {
        const PersistTree tree(path);
        PersistValues values;
        tree.read(values, user ? PersistUser : PersistMachine);
        return values;
    } catch (const PersistException&) {
        // The reader keeps what it found so far; the failure itself is not the log's to report.
        return std::nullopt;
    }
}

} // namespace vx::sys::Logger
