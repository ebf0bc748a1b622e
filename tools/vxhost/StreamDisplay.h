#pragma once
// One display the core announced, as the host streams the synthetic desktop to it: its mode, the
// two surfaces the host draws into (assigned to the core as surfaces 0 and 1, one per buffer
// index), which frame each surface holds, and the frames presented with their times. Each frame
// repaints in the acquired surface only what changed since the frame that surface last held, and
// presents what changed since the frame presented before. Used by the host's streaming thread
// only.

#include "core/entry/HostTables.h"
#include "os/ProcessUsage.h"
#include "tools/vxhost/SyntheticDesktop.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace vx::host {

struct PresentResult {
    bool presented = false;
    // Pixels of the presented rectangles.
    std::uint64_t damagedPixels = 0;
    // The processor time spent painting the surface, the host's own work.
    std::chrono::nanoseconds painting{0};
    // When the present call began: the core may show the frame before the call returns.
    std::chrono::steady_clock::time_point presentedAt;
};

// The calling thread's processor time since `before` (os::currentThreadTimes).
std::chrono::nanoseconds processorTimeSince(const os::ProcessTimes& before);

class StreamDisplay {
public:
    // The surfaces are shared as the platform's textures, under their addresses, as a host
    // shares its frame buffers with the graphics device: the core's frame differencing opens them.
    StreamDisplay(const _MUXCOREDDI_ENTRY& entry, std::uint32_t target, std::uint8_t slot,
                  const _MUXCOREDDI_MODE& mode);
    ~StreamDisplay();
    StreamDisplay(const StreamDisplay&) = delete;
    StreamDisplay& operator=(const StreamDisplay&) = delete;
    // Releases both surfaces from the core when it still knows the target, and ends their
    // sharing.
    void release();

    std::uint32_t target() const { return target_; }
    std::uint8_t slot() const { return slot_; }
    const _MUXCOREDDI_MODE& mode() const { return mode_; }
    const SyntheticDesktop& desktop() const { return desktop_; }

    // Acquires a buffer, paints frame n into it and presents it.
    PresentResult present(std::uint64_t frame);

    std::optional<std::uint64_t> lastPresented() const { return lastPresented_; }
    std::uint64_t failedAcquires() const { return failedAcquires_; }

private:
    std::vector<DesktopRect> changedSince(std::optional<std::uint64_t> held,
                                          std::uint64_t frame) const;

    const _MUXCOREDDI_ENTRY& entry_;
    std::uint32_t target_;
    std::uint8_t slot_;
    _MUXCOREDDI_MODE mode_;
    SyntheticDesktop desktop_;
    std::vector<std::uint8_t> surfaces_[2];
    std::optional<std::uint64_t> held_[2];
    std::optional<std::uint64_t> lastPresented_;
    std::uint64_t failedAcquires_ = 0;
    bool shared_ = false;
};

} // namespace vx::host
