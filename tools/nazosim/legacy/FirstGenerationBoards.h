#pragma once
// Simulated first-generation boards plugged into the host's own process, one display each: the
// board executes the draw commands as the core's transfers end, and after each end of frame the
// frame marker its scan-out shows is noted with the time. Every method may be called from any
// thread.

#include "tools/nazosim/legacy/FirstGenerationBoard.h"
#include "tools/nazosim/legacy/UncachedReplay.h"
#include "tools/vxhost/StreamJob.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vx::nazosim {

class FirstGenerationBoards : public host::AdapterSupply {
public:
    // Every board plugged is made from the setup, its serial number ending in its index.
    explicit FirstGenerationBoards(BoardSetup setup);
    ~FirstGenerationBoards() override;

    host::PluggedAdapter* plug(int index, std::string& error) override;
    int displaysOf(int) const override { return 1; }
    void unplug(int index) override;
    std::vector<host::ShownMark> takeShown() override;
    bool picture(std::uint8_t slot, host::ShownPicture& picture) override;
    std::chrono::nanoseconds ownWork() override;

    // The decode failures of every board plugged so far.
    std::size_t decodeErrors();

    // Of every board plugged so far: the bytes the core sent, the pictures shown, and what
    // drawing each new picture's changed box anew without a pixel cache would have sent at least.
    // Call it once the core has stopped sending.
    struct CacheTotals {
        std::uint64_t wireBytes = 0;
        std::uint64_t uncachedBytes = 0;
        std::uint64_t pictures = 0;
    };
    CacheTotals cacheTotals();

private:
    class Plugged;
    void observe(Plugged& plugged, const nazo::test::AdapterModel& memory);

    BoardSetup setup_;
    // Taken in this order: the boards, then (inside a board's sink) what was seen.
    std::mutex lock_;
    std::map<int, std::unique_ptr<Plugged>> plugged_;
    std::size_t goneDecodeErrors_ = 0;
    CacheTotals gone_;
    std::mutex shownLock_;
    std::vector<host::ShownMark> shown_;
    std::chrono::nanoseconds work_{0};
};

} // namespace vx::nazosim
