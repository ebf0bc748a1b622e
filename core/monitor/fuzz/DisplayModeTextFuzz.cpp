// The texts of display modes: mode texts and names as the settings and the command line give
// them, the display-mode option, the rotation and side options, and the mode lists of the
// settings store.

#include "core/monitor/modes/DisplayMode.h"
#include "core/monitor/modes/DisplayModeOption.h"
#include "core/monitor/modes/SettingsModeMaps.h"
#include "core/pixel/geometry/GeometryTexts.h"
#include "core/sys/fuzz/FuzzSupport.h"

#include <cstdlib>

using namespace vx::sys;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::prepareInput();
    const std::string text(fuzz::textOf(data, size));

    DisplayMode mode{};
    if (DisplayMode::parse(text, mode)) {
        // The text a parsed mode writes reads back as the same mode.
        DisplayMode again{};
        if (!DisplayMode::parse(DisplayMode::toString(mode), again) || !(again == mode))
            std::abort();
    }

    const std::vector<std::string> pieces = fuzz::piecesOf(text);
    std::vector<const char*> args = {"-Mode"};
    for (const std::string& piece : pieces)
        args.push_back(piece.c_str());
    option::DisplayMode option("Mode", {1024, 768, 32, 60}, "");
    auto count = static_cast<std::int32_t>(args.size());
    option.parseArgs(count, args.data());
    if (count < 0 || count > static_cast<std::int32_t>(args.size()))
        std::abort();
    option.valueText();

    fuzz::MemoryDataStore store;
    store.seed("Mode", text);
    option::DisplayMode loaded("Mode", {1024, 768, 32, 60}, "");
    loaded.load(store);

    option::Enum<geometry::Rotation> rotation("Rotation", geometry::Rotation::Rotate0, "", "");
    count = static_cast<std::int32_t>(args.size());
    rotation.parseArgs(count, args.data());
    rotation.valueText();
    option::Enum<geometry::Side::Enum> side("Side", geometry::Side::None, "", "");
    count = static_cast<std::int32_t>(args.size());
    side.parseArgs(count, args.data());
    side.valueText();

    // A mode map: pieces in pairs of a value name (a mode text) and its Bool text.
    fuzz::MemoryDataStore maps;
    auto* group = static_cast<fuzz::MemoryDataStore*>(maps.child("Modes", true));
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2)
        group->seed(pieces[i], pieces[i + 1]);
    DisplayModes add;
    DisplayModes remove;
    rules::readModeMap(maps, "Modes", add, remove);
    return 0;
}
