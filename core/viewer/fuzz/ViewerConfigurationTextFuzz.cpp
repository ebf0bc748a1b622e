// The stored texts of a viewer configuration: the overscan modes ("WxH[xD[@F]]"), the border
// numbers, the rotation and the content hint, read through the record's load, and the
// compensation they make applied to a mode.

#include "core/sys/fuzz/FuzzSupport.h"
#include "core/viewer/config/ViewerConfiguration.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include <cstdlib>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sys::fuzz::prepareInput();
    const std::vector<std::string> lines = sys::fuzz::piecesOf(sys::fuzz::textOf(data, size));
    auto line = [&lines](std::size_t index) {
        return index < lines.size() ? lines[index] : std::string();
    };

    viewer::nazo::test::MemoryStore store;
    store.seed("Type", "NazoViewer");
    store.seed("Rotation", line(0));
    store.seed("ContentHint", line(1));
    auto* modes =
        static_cast<viewer::nazo::test::MemoryStore*>(store.child("AdjustedDisplayMode", true));
    modes->seed("OriginalMode", line(2));
    modes->seed("AdjustedMode", line(3));
    auto* border =
        static_cast<viewer::nazo::test::MemoryStore*>(store.child("AntiAutoAdjustingBorder", true));
    border->seed("Thickness_H", line(4));
    border->seed("Thickness_V", line(5));
    border->seed(line(6), line(7));

    viewer::nazo::ViewerConfiguration configuration("fuzz");
    configuration.load(store);
    const viewer::nazo::OverscanCompensation compensation = configuration.getOverscanCompensation();
    const sys::DisplayMode adjusted = compensation.adjustMode(compensation.adjustedMode);
    if (!compensation.isModeAdjustmentInactive() &&
        adjusted.width != compensation.originalMode.width)
        std::abort();

    // What was loaded saves and loads back to the same values.
    // A store that keeps every origin, so that loaded values are written back too.
    viewer::nazo::test::MemoryStore saved;
    configuration.save(saved);
    viewer::nazo::ViewerConfiguration again("fuzz");
    again.load(saved);
    if (again.getRotation() != configuration.getRotation() ||
        again.getContentHint() != configuration.getContentHint() ||
        !again.getOverscanCompensation().equals(compensation))
        std::abort();
    return 0;
}
