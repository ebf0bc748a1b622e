#pragma once
// Where the log system reads its configuration: snapshots of keys below the product's settings
// root ("Software\Vextrel"), taken separately from the machine's and the logged-on user's
// values. The log system merges them itself.

#include "core/sys/logger/LineCipher.h"
#include "core/sys/settings/PersistValues.h"

#include <memory>
#include <optional>
#include <string>

namespace vx::sys::Logger {

class LoggerSettings {
public:
    virtual ~LoggerSettings() = default;
    // The key at `path` ("Logger", "VextrelManager\Logger\Modules", ...); a missing key gives an
    // empty snapshot. Nothing when the settings tree could not read it (a PersistException);
    // other failures pass to the caller.
    virtual std::optional<PersistValues> read(const std::string& path, bool user) = 0;
};

// The key that lines are enciphered with, from the machine's values of the "Logger" key: its
// value "lineKey" when that holds 32 hexadecimal digits, else the built-in key.
LineKey lineKeyOf(const PersistValues& machineLoggerValues);

// The settings in the registry's persistent settings tree.
class PersistLoggerSettings : public LoggerSettings {
public:
    std::optional<PersistValues> read(const std::string& path, bool user) override;
};

} // namespace vx::sys::Logger
