/*
 * Turns what the library reports into text: enumeration values through name tables, modes and
 * identity records, and the display strings it holds by id. Records are zeroed and given their
 * size before each query, so a field the library leaves alone reads as zero or as an empty text.
 * Strings take two calls, one for the length and one for the characters, and both answers are
 * checked before the text is used. Nothing is cached, so each question goes to the library again.
 */
#include "monitor-tools/annex/AnnexText.h"

#include "monitor-tools/annex/AnnexCalls.h"
#include "monitor-tools/annex/Diagnostics.h"

#include <cstring>
#include <vector>

namespace vx::annex {

namespace {

// The value is the index, so a table has to list its names in the enumeration's order from 0
// without gaps. N comes from the array itself: with the five rotation names, 4 gives
// ROT_LEFT_270DEG and 5 is written as a number.
template <std::size_t N>
void writeName(std::ostream& stream, std::uint32_t value, const char* const (&names)[N]) {
    if (value < N)
        stream << names[value];
    else
        stream << value;
}

// The longest text the programs accept from the library, terminator included.
constexpr std::int32_t MaxUIStringLength = 4096;

} // namespace

std::span<const PanelSetting> panelEntries(const PanelSettings& settings) {
    if (settings.entries == nullptr)
        return {};
    // The span borrows the library's memory and must not be kept beyond the callback that
    // delivered the report.
    return {settings.entries, settings.count};
}

void writeActivityType(std::ostream& stream, std::uint32_t type) {
    static const char* const names[] = {"ACTT_UNDEFINED", "ACTT_OFF", "ACTT_MIRROR",
                                        "ACTT_EXTEND",    "ACTT_ON",  "ACTT_DOCKMODE",
                                        "ACTT_PRIMARY"};
    writeName(stream, type, names);
}

void writeDisplayState(std::ostream& stream, std::uint32_t state) {
    static const char* const names[] = {"NDS_UNDEFINED",   "NDS_NOTCONNECTED", "NDS_STARTING",
                                        "NDS_RUNNING",     "NDS_FAILED",       "NDS_STOPPING",
                                        "NDS_DISCONNECTED"};
    writeName(stream, state, names);
}

void writeNotificationKind(std::ostream& stream, std::uint32_t kind) {
    static const char* const names[] = {"NC_UNDEFINED",         "NC_CONNECTED",
                                        "NC_NAZODISPLAY_ADDED", "NC_NAZODISPLAY_CHANGED",
                                        "NC_SHUTDOWN",          "NC_UNLOADAPI"};
    writeName(stream, kind, names);
}

void writeRotation(std::ostream& stream, std::uint32_t rotation) {
    static const char* const names[] = {"ROT_UNDEFINED", "ROT_VERTICAL_0DEG", "ROT_RIGHT_90DEG",
                                        "ROT_DOWN_180DEG", "ROT_LEFT_270DEG"};
    writeName(stream, rotation, names);
}

void writeMode(std::ostream& stream, const DisplayMode& mode) {
    stream << mode.width << "x" << mode.height << "x" << mode.bitsPerPixel << "@" << mode.refresh;
}

NazoId getNazoId(NazoDisplay display) {
    NazoId id;
    std::memset(&id, 0, sizeof id);
    // Set after the zeroing, which would wipe it; the value here is 72.
    id.size = sizeof id;
    vxGetNazoID(display, &id);
    // The library's texts end inside their fields whatever it wrote.
    id.name[sizeof id.name - 1] = '\0';
    id.serial[sizeof id.serial - 1] = '\0';
    return id;
}

std::u16string getUIString(NazoDisplay display, std::uint32_t id) {
    const std::int32_t length = vxGetUIStringInfo(display, id, 0);
    // Covers both a missing text (0) and a failed call (negative, such as -8 from the dummies),
    // and makes the later casts to unsigned types harmless to the value.
    if (length <= 0)
        return {};
    // Tested before the allocation, so the library's answer cannot demand an arbitrarily large
    // buffer: 4096 passes, 4097 is refused.
    if (length > MaxUIStringLength) {
        diagnostics() << "UI string " << id << " of " << length << " characters refused"
                      << std::endl;
        return {};
    }
    std::vector<char16_t> buffer(static_cast<std::size_t>(length), u'\0');
    if (VX_FAILED(vxGetUIString(display, id, static_cast<std::uint32_t>(length), buffer.data())))
        return {};
    // The text ends at its terminator, or at the buffer's end when the library wrote none.
    std::size_t end = 0;
    // The reported length is only the buffer's size: "Desk" and its terminator in a buffer of 5
    // stop the scan at 4, which leaves the terminator out of the result.
    while (end < buffer.size() && buffer[end] != u'\0')
        ++end;
    return std::u16string(buffer.data(), end);
}

std::u16string getDisplayName(NazoDisplay display) {
    return getUIString(display, 0x30001);
}

std::u16string getDisplayDetails(NazoDisplay display) {
    return getUIString(display, 0x30003);
}

std::u16string displayLabel(NazoDisplay display) {
    DisplayAdapterId adapter;
    std::memset(&adapter, 0, sizeof adapter);
    adapter.size = sizeof adapter;
    VX_ANNEX_CHECK(!VX_FAILED(vxGetDisplayAdapterID(display, &adapter)));
    std::u16string label;
    // Label 2 with the name "Desk" gives "2. Desk"; 0, also what an unfilled record holds, gives
    // "Desk" alone. Being positive, the number consists of digits only, which widen to char16_t
    // one by one.
    if (adapter.label > 0) {
        for (const char c : std::to_string(adapter.label))
            label.push_back(static_cast<char16_t>(c));
        label += u". ";
    }
    return label + getDisplayName(display);
}

bool hasDisplayAdapter(NazoDisplay display, bool requireNumber) {
    DisplayAdapterId adapter;
    std::memset(&adapter, 0, sizeof adapter);
    adapter.size = sizeof adapter;
    if (VX_FAILED(vxGetDisplayAdapterID(display, &adapter)))
        return false;
    return adapter.flags != 0 && (!requireNumber || adapter.label >= 0);
}

} // namespace vx::annex
