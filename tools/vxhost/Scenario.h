#pragma once
// The host's main job, as the real host would run it against the core: initialise, ask the
// mode and description questions, plug in the simulated adapter, present frames to every
// display the core announces, unplug, unload and initialise once more. Every call's result is
// compared with what a sound core answers.

#include "tools/vxhost/CoreLibrary.h"

#include <chrono>
#include <ostream>

namespace vx::host {

struct ScenarioOptions {
    // Frames presented to each announced display.
    int frames = 3;
    // How long to wait for the core to announce displays after the adapter arrived.
    std::chrono::milliseconds announceWait{500};
};

// Prints one line per step and a closing verdict; true when every call gave the expected result.
bool runScenario(const CoreLibrary& core, const ScenarioOptions& options, std::ostream& report);

} // namespace vx::host
