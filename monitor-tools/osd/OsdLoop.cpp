/*
 * Alternates client pump passes and window messages on the calling thread; quit is read only
 * between passes, so a started pass finishes first.
 */
#include "monitor-tools/osd/OsdLoop.h"

namespace vx::app::osd {

void runOsdLoop(annex::Annex& annex, const std::atomic<bool>& quit,
                const std::function<void()>& dispatchWindowMessages,
                const std::function<void(std::uint32_t)>& wait) {
    while (!quit.load()) {
        annex.pump(PumpTimeoutMs);
        dispatchWindowMessages();
        if (annex::getApiDllLoadState() != annex::ApiLoaded)
            wait(IdleWaitMs);
    }
}

} // namespace vx::app::osd
