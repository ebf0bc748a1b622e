/*
 * Turns the display state into lines of text and back. The reader splits each line at its tabs,
 * picks a branch by the first field, and stores something only after the field count and number
 * ranges have passed. The writer emits the same tags with the fields in the same order, so a
 * change to one side needs the matching change on the other. Mode and settings lines carry no
 * device name: they belong to the device line before them, which makes line order part of the
 * format.
 */
#include "os/linux/DisplayModel.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace vx::os::linux_backend {

namespace {

// The result has at least one element, even for an empty line, so the parser may read the first
// field without a check. Empty fields are kept: "a", two tabs and "b" give three fields, the
// middle one empty, so later fields keep their positions.
std::vector<std::string> displayFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // After the last tab the count is npos, which takes the rest of the line.
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Accepts a decimal number that fills the whole text and lies within the inclusive bounds; on
// failure value keeps what it had.
bool displayNumber(const std::string& text, long long minimum, long long maximum,
                   long long& value) {
    // strtoll would read an empty text as 0 with end on the terminator, which would pass the test
    // below.
    if (text.empty())
        return false;
    // strtoll reports overflow through errno but does not reset it on success, so an old error has
    // to be cleared first.
    errno = 0;
    char* end = nullptr;
    const long long read = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || read < minimum || read > maximum)
        return false;
    value = read;
    return true;
}

// Numbers from fields[first] on, each within 32 bits (signed or unsigned as the caller casts).
bool displayNumbers(const std::vector<std::string>& fields, std::size_t first, std::size_t count,
                    std::vector<long long>& values) {
    // The count must match exactly, so a line with surplus or lacking fields is refused. This also
    // keeps the indexing below in range.
    if (fields.size() != first + count)
        return false;
    // The caller reuses one vector for every line; this drops the values of the line before.
    values.assign(count, 0);
    for (std::size_t at = 0; at < count; ++at) {
        // The bounds span both 32-bit types: 4294967295 is accepted for flags and -1 for a signed
        // result, and the caller's cast picks the type.
        if (!displayNumber(fields[first + at], -2147483648LL, 4294967295LL, values[at]))
            return false;
    }
    return true;
}

// Takes six consecutive values starting at v[at]; the caller must have checked that they exist. A
// call line passes 2 and so uses v[2] to v[7].
testing::ModelDisplaySettings displaySettings(const std::vector<long long>& v, std::size_t at) {
    testing::ModelDisplaySettings settings;
    // Presence is not a field of its own in the text: having a settings line is what marks the
    // settings as present.
    settings.present = true;
    settings.width = static_cast<std::int32_t>(v[at]);
    settings.height = static_cast<std::int32_t>(v[at + 1]);
    settings.bitsPerPixel = static_cast<std::int32_t>(v[at + 2]);
    settings.frequency = static_cast<std::int32_t>(v[at + 3]);
    settings.x = static_cast<std::int32_t>(v[at + 4]);
    settings.y = static_cast<std::int32_t>(v[at + 5]);
    return settings;
}

// Names are written without the separators of the format.
std::string displayClean(const std::string& text) {
    // A tab inside a name would add a field: a device line would then have 7 fields instead of 6
    // and be skipped on reading. The replacement is one way, so such a name comes back with
    // spaces.
    std::string clean = text;
    for (char& c : clean) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return clean;
}

// Starts with a tab and ends without one, so the caller writes the tag or earlier fields directly
// before it and can append more fields after it.
void writeSettings(std::ostream& out, const testing::ModelDisplaySettings& s) {
    out << '\t' << s.width << '\t' << s.height << '\t' << s.bitsPerPixel << '\t' << s.frequency
        << '\t' << s.x << '\t' << s.y;
}

} // namespace

DisplayModelState parseDisplayModel(const std::string& text) {
    // Starts from the member defaults, which stay in force for values whose line is absent, such
    // as a prompt answer of 1. When a single-value line occurs twice, the later one wins.
    DisplayModelState state;
    std::istringstream input(text);
    std::string line;
    std::vector<long long> v;
    while (std::getline(input, line)) {
        const std::vector<std::string> f = displayFields(line);
        const std::string& kind = f[0];
        if (kind == "device" && f.size() == 6 && displayNumbers(f, 5, 1, v)) {
            testing::ModelDisplayDevice device;
            device.name = f[1];
            device.description = f[2];
            device.id = f[3];
            device.key = f[4];
            device.stateFlags = static_cast<std::uint32_t>(v[0]);
            state.devices.push_back(device);
        } else if (kind == "mode" && !state.devices.empty() && displayNumbers(f, 1, 4, v)) {
            // Goes to the device read last; the emptiness test in the condition keeps back() valid
            // when a mode line comes before any device.
            state.devices.back().modes.push_back(
                {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                 static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3])});
        } else if ((kind == "current" || kind == "registry") && !state.devices.empty() &&
                   displayNumbers(f, 1, 6, v)) {
            (kind == "current" ? state.devices.back().current : state.devices.back().registry) =
                displaySettings(v, 0);
        } else if (kind == "staged" && f.size() == 2) {
            state.staged.push_back(f[1]);
        } else if (kind == "stagedprimary" && f.size() == 2) {
            state.stagedPrimary = f[1];
        } else if (kind == "call" && f.size() == 12 && displayNumbers(f, 2, 10, v)) {
            // Twelve fields are the tag, the name and ten numbers: v[0] and v[1] hold the mode
            // flag and field mask, v[2] to v[7] the settings, v[8] the flags and v[9] the result.
            testing::DisplayChangeCall call;
            call.deviceName = f[1];
            call.hasMode = v[0] != 0;
            call.fields = static_cast<std::uint32_t>(v[1]);
            call.settings = displaySettings(v, 2);
            call.flags = static_cast<std::uint32_t>(v[8]);
            call.result = static_cast<std::int32_t>(v[9]);
            state.calls.push_back(call);
        } else if (kind == "result" && f.size() == 3 && displayNumbers(f, 2, 1, v)) {
            state.results.emplace_back(f[1], static_cast<std::int32_t>(v[0]));
        } else if (kind == "environment" && displayNumbers(f, 1, 1, v)) {
            state.environmentBroadcasts = static_cast<int>(v[0]);
        } else if (kind == "prompt" && displayNumbers(f, 1, 2, v)) {
            state.promptAnswer = static_cast<int>(v[0]);
            state.promptCount = static_cast<int>(v[1]);
        } else if (kind == "privilege" && displayNumbers(f, 1, 3, v)) {
            state.privilegeHeld = v[0] != 0;
            state.privilegeEnabled = v[1] != 0;
            state.restartError = static_cast<std::uint32_t>(v[2]);
        } else if (kind == "restart" && displayNumbers(f, 1, 2, v)) {
            state.restarts.push_back({static_cast<std::uint32_t>(v[0]), v[1] != 0});
        } else if (kind == "window" && displayNumbers(f, 1, 7, v)) {
            testing::ModelDesktopWindow window;
            window.visible = v[0] != 0;
            window.showCmd = static_cast<std::uint32_t>(v[1]);
            window.left = static_cast<std::int32_t>(v[2]);
            window.top = static_cast<std::int32_t>(v[3]);
            window.right = static_cast<std::int32_t>(v[4]);
            window.bottom = static_cast<std::int32_t>(v[5]);
            window.placementUnreadable = v[6] != 0;
            state.windows.push_back(window);
        } else if (kind == "placement" && displayNumbers(f, 1, 2, v) && v[0] >= 0) {
            // The index was checked to be non-negative, since a cast of -1 to size_t would give a
            // huge index.
            state.placements.emplace_back(static_cast<std::size_t>(v[0]),
                                          static_cast<std::uint32_t>(v[1]));
        }
    }
    return state;
}

std::string formatDisplayModel(const DisplayModelState& state) {
    std::ostringstream out;
    for (const testing::ModelDisplayDevice& device : state.devices) {
        // The device line has to precede its mode and settings lines, because the parser attaches
        // those to the latest device.
        out << "device\t" << displayClean(device.name) << '\t' << displayClean(device.description)
            << '\t' << displayClean(device.id) << '\t' << displayClean(device.key) << '\t'
            << device.stateFlags << '\n';
        for (const testing::ModelDisplayMode& mode : device.modes)
            out << "mode\t" << mode.width << '\t' << mode.height << '\t' << mode.bitsPerPixel
                << '\t' << mode.frequency << '\n';
        // Absent settings get no line at all; a line of zeros would be read back as present.
        if (device.current.present) {
            out << "current";
            writeSettings(out, device.current);
            out << '\n';
        }
        if (device.registry.present) {
            out << "registry";
            writeSettings(out, device.registry);
            out << '\n';
        }
    }
    for (const std::string& name : state.staged)
        out << "staged\t" << displayClean(name) << '\n';
    if (!state.stagedPrimary.empty())
        out << "stagedprimary\t" << displayClean(state.stagedPrimary) << '\n';
    for (const testing::DisplayChangeCall& call : state.calls) {
        out << "call\t" << displayClean(call.deviceName) << '\t' << (call.hasMode ? 1 : 0) << '\t'
            << call.fields;
        writeSettings(out, call.settings);
        out << '\t' << call.flags << '\t' << call.result << '\n';
    }
    for (const auto& [name, result] : state.results)
        out << "result\t" << displayClean(name) << '\t' << result << '\n';
    // These three lines are written even when they hold defaults, so the file shows the values
    // explicitly.
    out << "environment\t" << state.environmentBroadcasts << '\n';
    out << "prompt\t" << state.promptAnswer << '\t' << state.promptCount << '\n';
    out << "privilege\t" << (state.privilegeHeld ? 1 : 0) << '\t'
        << (state.privilegeEnabled ? 1 : 0) << '\t' << state.restartError << '\n';
    for (const testing::RestartCall& restart : state.restarts)
        out << "restart\t" << restart.timeoutSeconds << '\t'
            << (restart.forceApplicationsClosed ? 1 : 0) << '\n';
    for (const testing::ModelDesktopWindow& w : state.windows)
        out << "window\t" << (w.visible ? 1 : 0) << '\t' << w.showCmd << '\t' << w.left << '\t'
            << w.top << '\t' << w.right << '\t' << w.bottom << '\t'
            << (w.placementUnreadable ? 1 : 0) << '\n';
    for (const auto& [index, showCmd] : state.placements)
        out << "placement\t" << index << '\t' << showCmd << '\n';
    return out.str();
}

} // namespace vx::os::linux_backend
