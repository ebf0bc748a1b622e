/*
 * Keeps a display mode as an option, along with a flag for whether it has a value. The command
 * line, a data store and the program can each set the mode, and each records validity; while the
 * flag is false, the text written out or saved is empty.
 */
#include "core/monitor/modes/DisplayModeOption.h"

namespace vx::sys::option {

DisplayMode::DisplayMode(std::string name, const ::vx::sys::DisplayMode& defaultMode,
                         std::string help)
    : SingleOption(std::move(name), std::move(help), "WxH[xD[@F]]"), mode_(defaultMode) {}

void DisplayMode::parseArgs(std::int32_t& count, const char* const* args) {
    ::vx::sys::DisplayMode parsed = mode_;
    // args[0] is the option's own name, so a value needs a count of at least 2.
    if (count <= 1 || !::vx::sys::DisplayMode::parse(args[1], parsed)) {
        count = 0;
        return;
    }
    mode_ = parsed;
    valid_ = true;
    origin_ = CommandLine;
    count = 2;
}

std::string DisplayMode::valueText() const {
    return valid_ ? ::vx::sys::DisplayMode::toString(mode_) : std::string();
}

void DisplayMode::loadFrom(DataStore& store, const std::string& name) {
    loadStored(store, name, [this](const std::string& text) {
        // A failed parse leaves mode_ as it was, so only the flag changes.
        valid_ = ::vx::sys::DisplayMode::parse(text, mode_);
    });
}

void DisplayMode::saveTo(DataStore& store, const std::string& name) const {
    store.set(name, valueText(), origin_, scope());
}

void DisplayMode::set(const ::vx::sys::DisplayMode& mode) {
    mode_ = mode;
    valid_ = true;
    origin_ = Program;
}

template <> std::unique_ptr<DisplayMode> makeEmptyEntry<DisplayMode>(const std::string& key) {
    return std::make_unique<DisplayMode>(key, ::vx::sys::DisplayMode{}, "");
}

} // namespace vx::sys::option
