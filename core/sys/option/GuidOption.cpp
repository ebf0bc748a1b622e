/*
 * Holds an identifier as an option value. The constructor and set mark it as the program's, the
 * origin a store writes; a successful load replaces that mark with the store's, so a following
 * save does not write the value back.
 */
#include "core/sys/option/GuidOption.h"

namespace vx::sys::option {

GuidOption::GuidOption(std::string name, const Uuid& defaultValue, std::string help,
                       std::string argText)
    : SingleOption(std::move(name), std::move(help), std::move(argText)), value_(defaultValue) {
    origin_ = Program;
}

void GuidOption::parseArgs(std::int32_t& count, const char* const* args) {
    // With count 1 only the switch itself is left and args[1] must not be read.
    if (count <= 1) {
        count = 0;
        return;
    }
    value_.parseInto(args[1]);
    origin_ = CommandLine;
    count = 2;
}

void GuidOption::loadFrom(DataStore& store, const std::string& name) {
    loadStored(store, name, [this](const std::string& text) { value_.parseInto(text); });
}

void GuidOption::saveTo(DataStore& store, const std::string& name) const {
    store.set(name, valueText(), origin_, scope());
}

void GuidOption::set(const Uuid& value) {
    value_ = value;
    origin_ = Program;
}

} // namespace vx::sys::option
