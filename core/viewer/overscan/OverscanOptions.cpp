/*
 * Converts an overscan compensation to and from two option maps, one for the modes and one for the
 * border. Construction writes an empty compensation first, so the maps hold all their entries
 * before anything is loaded or saved. Reading accepts maps with gaps, and writing fills the gaps
 * again. Copies go through a compensation, so values pass over rather than the option objects.
 */
#include "core/viewer/overscan/OverscanOptions.h"

#include "core/sys/option/DataStore.h"

namespace vx::viewer::nazo {

namespace {
const char* const originalKey = "OriginalMode";
const char* const adjustedKey = "AdjustedMode";
const char* const thicknessHKey = "Thickness_H";
const char* const thicknessVKey = "Thickness_V";
const char* const colourKey = "Colour";

// The pointer cast gives null for an absent entry and for one of another type alike; both read as
// an empty mode, which makes the adjustment inactive.
sys::DisplayMode modeEntry(const sys::option::MapImpl& map, const char* key) {
    const auto* entry = dynamic_cast<const sys::option::DisplayMode*>(map.find(key));
    return entry != nullptr ? entry->get() : sys::DisplayMode{};
}

std::int32_t intEntry(const sys::option::MapImpl& map, const char* key) {
    const auto* entry = dynamic_cast<const sys::option::Int*>(map.find(key));
    return entry != nullptr ? entry->get() : 0;
}

// Returns the existing entry or adds one, so write works after a load that dropped entries. The
// unchecked cast relies on the map creating entries of its own type Entry.
template <class Entry> Entry& entryOf(sys::option::Map<Entry>& map, const char* key) {
    if (auto* entry = dynamic_cast<Entry*>(map.find(key)))
        return *entry;
    return static_cast<Entry&>(map.addEntry(key));
}
} // namespace

OverscanOptions::OverscanOptions()
    : adjustedDisplayMode_("AdjustedDisplayMode", ""), border_("AntiAutoAdjustingBorder", "") {
    write(OverscanCompensation());
}

OverscanOptions::OverscanOptions(const OverscanCompensation& compensation) : OverscanOptions() {
    write(compensation);
}

// The delegated constructor makes this object's own entries before the other's values are written
// into them.
OverscanOptions::OverscanOptions(const OverscanOptions& other) : OverscanOptions() {
    write(other.read());
}

OverscanOptions& OverscanOptions::operator=(const OverscanOptions& other) {
    if (this != &other)
        write(other.read());
    return *this;
}

OverscanCompensation OverscanOptions::read() const {
    // The original mode comes first in the constructor; swapping the two would reverse the
    // translation in adjustMode. The outline fields keep their initial zeros.
    OverscanCompensation compensation(modeEntry(adjustedDisplayMode_, originalKey),
                                      modeEntry(adjustedDisplayMode_, adjustedKey));
    compensation.borderColour = intEntry(border_, colourKey);
    compensation.thicknessH = intEntry(border_, thicknessHKey);
    compensation.thicknessV = intEntry(border_, thicknessVKey);
    return compensation;
}

void OverscanOptions::write(const OverscanCompensation& compensation) {
    entryOf(adjustedDisplayMode_, originalKey).set(compensation.originalMode);
    entryOf(adjustedDisplayMode_, adjustedKey).set(compensation.adjustedMode);
    entryOf(border_, thicknessHKey).set(compensation.thicknessH);
    entryOf(border_, thicknessVKey).set(compensation.thicknessV);
    entryOf(border_, colourKey).set(compensation.borderColour);
}

void OverscanOptions::load(sys::option::DataStore& store) {
    adjustedDisplayMode_.load(store);
    border_.load(store);
}

void OverscanOptions::save(sys::option::DataStore& store) const {
    adjustedDisplayMode_.save(store);
    border_.save(store);
}

} // namespace vx::viewer::nazo
