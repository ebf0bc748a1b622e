#include "core/sys/logger/LoggerSettings.h"

#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/settings/PersistTree.h"

#include "os/DebugOutput.h"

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
    } catch (const PersistException& failure) {
        // The reader keeps what it found so far. The log system is reading its own settings, so
        // the line goes to the debugger.
        os::writeDebugOutput("log settings " + path + (user ? " (user)" : " (machine)") +
                             " not read: " + failure.what() + "\n");
        return std::nullopt;
    }
}

} // namespace vx::sys::Logger
