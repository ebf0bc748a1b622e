/*
 * Stores a record's type name and, on load, accepts a store only if the name in it is the same.
 */
#include "core/dez/config/Configuration.h"

namespace vx::dez {

namespace configuration {

const char* const TypeOption = "Type";

} // namespace configuration

Configuration::Configuration(const std::string& typeName)
    : sys::Identity("Configuration", nullptr), type_(configuration::TypeOption, "", "", "") {
    type_.set(typeName);
}

void Configuration::save(sys::option::DataStore& store) const {
    type_.save(store);
}

void Configuration::load(sys::option::DataStore& store) {
    // Reads into a separate option, so type_ keeps its value even when the comparison fails.
    sys::option::String stored(configuration::TypeOption, "", "", "");
    stored.load(store);
    if (stored.get() != type_.get())
        throw ConfigurationLoadError(ConfigurationLoadError::TypeMismatch);
}

} // namespace vx::dez
