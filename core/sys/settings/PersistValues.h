#pragma once
// The snapshot of one settings key: its string values (leaves) and subkeys (branches) by name.
// Names are compared byte by byte, so lookups are case-sensitive although the registry is not.
// A plain value: not safe for concurrent modification.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace vx::sys {

class PersistValues {
public:
    struct Entry {
        bool isLeaf = true;
        std::string text;

        // The text; PersistBadLeaf for a branch.
        const std::string& leafText() const;
    };
    using Map = std::map<std::string, Entry>;

    bool has(const std::string& name) const { return entries_.count(name) != 0; }
    bool hasLeaf(const std::string& name) const;
    bool hasBranch(const std::string& name) const;

    // PersistNotFound for a missing name, PersistBadLeaf for a branch.
    std::string getString(const std::string& name) const;
    // The default for a missing name or a branch.
    std::string getString(const std::string& name, const std::string& defaultValue) const;
    // The leading decimal integer of the text (0 when there is none).
    std::int32_t getInt(const std::string& name) const;
    // The default only for a missing name: a branch still throws PersistBadLeaf.
    std::int32_t getInt(const std::string& name, std::int32_t defaultValue) const;
    // True when the text begins with "y", "Y", "t" or "T".
    bool getBool(const std::string& name) const;
    bool getBool(const std::string& name, bool defaultValue) const;

    void set(const std::string& name, const Entry& entry) { entries_[name] = entry; }
    void setText(const std::string& name, const std::string& text) { set(name, {true, text}); }
    std::size_t erase(const std::string& name) { return entries_.erase(name); }
    void clear() { entries_.clear(); }

    const Map& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    const Entry& find(const std::string& name) const;

    Map entries_;
};

} // namespace vx::sys
