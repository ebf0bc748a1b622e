#pragma once
// Mode lists kept in the settings tree: maps of Bool options whose names are display mode texts,
// true for a mode to add and false for one to remove.

#include "core/monitor/modes/DisplayMode.h"
#include "core/sys/option/DataStore.h"

#include <string>

namespace vx::sys::rules {

// Appends the modes of the store's map of that name to add or remove, in the map's order; names
// that are no mode are skipped. True when either list is not empty.
bool readModeMap(option::DataStore& store, const std::string& name, DisplayModes& add,
                 DisplayModes& remove);

// The map "key" of the option group "NazoSettings", or, with a sub-name, the map of that name
// inside the group's child "key", a user's values winning over the machine's. A missing group or
// child reads as empty lists.
bool readSettingsModeMap(const std::string& key, const std::string& subName, DisplayModes& add,
                         DisplayModes& remove);

} // namespace vx::sys::rules
