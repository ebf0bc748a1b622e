/*
 * Looks up named settings in a snapshot and converts their text to numbers or truth values on
 * demand. The getters without a default go through find and leafText, which throw for a missing
 * name or a branch, and the overloads with a default call them and catch. hasLeaf and hasBranch
 * search the map directly and do not throw.
 */
#include "core/sys/settings/PersistValues.h"

#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/text/HexText.h"

namespace vx::sys {

const std::string& PersistValues::Entry::leafText() const {
    if (!isLeaf)
        throw PersistBadLeaf();
    return text;
}

const PersistValues::Entry& PersistValues::find(const std::string& name) const {
    const auto found = entries_.find(name);
    if (found == entries_.end())
        throw PersistNotFound();
    return found->second;
}

bool PersistValues::hasLeaf(const std::string& name) const {
    const auto found = entries_.find(name);
    return found != entries_.end() && found->second.isLeaf;
}

bool PersistValues::hasBranch(const std::string& name) const {
    const auto found = entries_.find(name);
    return found != entries_.end() && !found->second.isLeaf;
}

std::string PersistValues::getString(const std::string& name) const {
    return find(name).leafText();
}

std::string PersistValues::getString(const std::string& name,
                                     const std::string& defaultValue) const {
    try {
        return getString(name);
    } catch (const PersistException&) {
        // Catching the base class covers both a missing name and a branch, unlike the number and
        // truth overloads, which catch PersistNotFound alone.
        return defaultValue;
    }
}

std::int32_t PersistValues::getInt(const std::string& name) const {
    return textToInt(getString(name));
}

std::int32_t PersistValues::getInt(const std::string& name, std::int32_t defaultValue) const {
    try {
        return getInt(name);
    } catch (const PersistNotFound&) {
        return defaultValue;
    }
}

bool PersistValues::getBool(const std::string& name) const {
    const std::string text = getString(name);
    // Only the first character counts: "Yes" and "true" are true, while "1", "on" and an empty
    // text are false. A number read into the snapshot as "1" is therefore false too.
    return !text.empty() && (text[0] == 'y' || text[0] == 'Y' || text[0] == 't' || text[0] == 'T');
}

bool PersistValues::getBool(const std::string& name, bool defaultValue) const {
    try {
        return getBool(name);
    } catch (const PersistNotFound&) {
        return defaultValue;
    }
}

} // namespace vx::sys
