#pragma once
// Where the log system reads its configuration: snapshots of keys below the product's settings
// root ("Software\Vextrel"), taken separately from the machine's and the logged-on user's
// values. The log system merges them itself.

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vx::sys::Logger {

struct SettingsEntry {
    bool isLeaf = true; // a string value; false for a subkey
    std::string text;   // "" for a subkey
};

// Names compare byte by byte (case-sensitive) and iterate in that order.
using SettingsSnapshot = std::map<std::string, SettingsEntry>;

class LoggerSettings {
public:
    virtual ~LoggerSettings() = default;
    // The key at `path` ("Logger", "VextrelManager\Logger\Modules", ...); a missing key gives an
    // empty snapshot. Nothing when the key could not be read.
    virtual std::optional<SettingsSnapshot> read(const std::string& path, bool user) = 0;
};

} // namespace vx::sys::Logger
