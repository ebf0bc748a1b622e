#pragma once
// The on-screen display program's main loop.

#include "monitor-tools/annex/Annex.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace vx::app::osd {

constexpr std::uint32_t PumpTimeoutMs = 20;
// How long a pass waits while the add-on library is not loaded: the pump then returns at once,
// and the loop must not spin a processor at full load until the library comes.
constexpr std::uint32_t IdleWaitMs = 200;

// Until `quit` is set: one pump pass of the client, then every waiting window message; while
// the library is not loaded, a wait of IdleWaitMs.
void runOsdLoop(annex::Annex& annex, const std::atomic<bool>& quit,
                const std::function<void()>& dispatchWindowMessages,
                const std::function<void(std::uint32_t)>& wait);

} // namespace vx::app::osd
