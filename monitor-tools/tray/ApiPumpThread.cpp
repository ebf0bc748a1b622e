/*
 * Repeats one pass until told to stop: poll the loader, pump messages, pause, then request each
 * display's panel properties. The answers are left to the next pass's pump call.
 */
#include "monitor-tools/tray/ApiPumpThread.h"

#include "monitor-tools/annex/AnnexCalls.h"
#include "monitor-tools/annex/Diagnostics.h"

#include <atomic>
#include <chrono>

namespace vx::app::tray {

namespace {
// Never set back, so a pump thread started after requestStop() ends before its first pass.
std::atomic<bool> stopRequested{false};
} // namespace

void ApiPumpThread::requestStop() {
    stopRequested = true;
}

ApiPumpThread::ApiPumpThread() : Logged("ApiPumpThread") {}

ApiPumpThread::~ApiPumpThread() {
    stop();
}

void ApiPumpThread::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (!join(sys::WaitForever))
        annex::diagnostics() << "The add-on pump thread did not end" << std::endl;
}

void ApiPumpThread::run() {
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (stopping_ || stopRequested)
                return;
        }
        annex::pollApiDll();
        annex::vxPumpMessages(PumpTimeoutMs, 0);
        {
            std::unique_lock guard(lock_);
            // stop() notifies and cuts this pause short; requestStop() does not, so its flag may
            // be seen only when the pause of 1000 ms runs out.
            if (stopped_.wait_for(guard, std::chrono::milliseconds(PassPauseMs),
                                  [this] { return stopping_ || stopRequested; }))
                return;
        }
        const std::int32_t count = annex::vxGetNazoDisplayCount();
        for (std::int32_t i = 0; i < count; ++i)
            annex::vxRequestPanelProperties(annex::vxGetNazoDisplay(i));
    }
}

} // namespace vx::app::tray
