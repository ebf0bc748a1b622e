/*
 * Reads maps of mode texts and Bool values from a settings store and sorts their entries into add
 * and remove lists. The settings variant only locates the right store or child, then leaves the
 * reading to readModeMap.
 */
#include "core/monitor/modes/SettingsModeMaps.h"

#include "core/sys/option/Map.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"

namespace vx::sys::rules {

bool readModeMap(option::DataStore& store, const std::string& name, DisplayModes& add,
                 DisplayModes& remove) {
    option::Map<option::Bool> map(name, "");
    map.loadFrom(store, name);
    for (const auto& entry : map.children()) {
        DisplayMode mode;
        if (!DisplayMode::parse(entry->getName(), mode))
            continue;
        // The cast holds because the map is declared with Bool entries.
        if (static_cast<const option::Bool&>(*entry).get())
            add.push_back(mode);
        else
            remove.push_back(mode);
    }
    // Tests the lists themselves, so modes the caller already had in them count too.
    return !add.empty() || !remove.empty();
}

bool readSettingsModeMap(const std::string& key, const std::string& subName, DisplayModes& add,
                         DisplayModes& remove) {
    option::RegistryDataStore store("NazoSettings", true);
    if (subName.empty())
        return readModeMap(store, key, add, remove);
    option::DataStore* child = store.child(key, false);
    if (!child)
        return false;
    return readModeMap(*child, subName, add, remove);
}

} // namespace vx::sys::rules
