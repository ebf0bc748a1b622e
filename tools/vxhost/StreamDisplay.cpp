/*
 * Drives one display from mode set to release. The constructor sets the mode, shares two surfaces,
 * assigns them to the core and signals ready; present then acquires one, paints it and hands it
 * over with the changed rectangles. Two records steer those rectangles: the frame each surface
 * last held decides what is repainted, the frame presented last decides what is reported. release
 * is for a target the core still knows, while the destructor just ends the sharing.
 */
#include "tools/vxhost/StreamDisplay.h"

#include "os/Direct3D11.h"
#include "os/ProcessUsage.h"

namespace vx::host {

std::chrono::nanoseconds processorTimeSince(const os::ProcessTimes& before) {
    return os::processorTimeBetween(before, os::currentThreadTimes());
}

namespace stream_display {
// Past this many frames the union of their changes is as good as the whole frame.
constexpr std::uint64_t LongestCatchUp = 8;
} // namespace stream_display

StreamDisplay::StreamDisplay(const _MUXCOREDDI_ENTRY& entry, std::uint32_t target,
                             std::uint8_t slot, const _MUXCOREDDI_MODE& mode)
    : entry_(entry), target_(target), slot_(slot), mode_(mode),
      desktop_(static_cast<int>(mode.width), static_cast<int>(mode.height), slot) {
    // The core is given the mode the desktop really has (never below its smallest size).
    mode_.width = static_cast<std::uint32_t>(desktop_.width());
    mode_.height = static_cast<std::uint32_t>(desktop_.height());
    entry_.ddiSetMode(target_, &mode_);
    const std::uint32_t pitch = mode_.width * 4;
    for (std::uint32_t id = 0; id < 2; ++id) {
        // The core gets the raw address of each vector, and the same address names the shared
        // surface, so neither vector may be resized or replaced until it is withdrawn.
        surfaces_[id].assign(static_cast<std::size_t>(pitch) * mode_.height, 0);
        os::d3d11::shareHostSurface(reinterpret_cast<std::uint64_t>(surfaces_[id].data()),
                                    surfaces_[id].data(), mode_.width, mode_.height,
                                    static_cast<std::int32_t>(pitch));
        entry_.ddiAssignSurface(target_, surfaces_[id].data(), id, mode_.width, mode_.height,
                                pitch);
    }
    shared_ = true;
    // Nothing is in flight yet: the first buffer may be drawn at once.
    entry_.ddiSetDisplayReady(target_);
}

StreamDisplay::~StreamDisplay() {
    // After release the surfaces are already withdrawn, so the flag keeps them from being
    // withdrawn twice.
    if (!shared_)
        return;
    for (auto& surface : surfaces_)
        os::d3d11::withdrawHostSurface(reinterpret_cast<std::uint64_t>(surface.data()));
}

void StreamDisplay::release() {
    for (std::uint32_t id = 0; id < 2; ++id)
        entry_.ddiReleaseSurface(target_, id);
    for (auto& surface : surfaces_)
        os::d3d11::withdrawHostSurface(reinterpret_cast<std::uint64_t>(surface.data()));
    shared_ = false;
}

std::vector<DesktopRect> StreamDisplay::changedSince(std::optional<std::uint64_t> held,
                                                     std::uint64_t frame) const {
    // With frame 5 held and frame 7 wanted, the damage of 6 and 7 is joined without merging
    // overlaps. No held frame, one not older than the wanted frame, or a gap above 8 gives the
    // whole desktop.
    if (!held || *held >= frame || frame - *held > stream_display::LongestCatchUp)
        return {{0, 0, desktop_.width(), desktop_.height()}};
    std::vector<DesktopRect> rects;
    for (std::uint64_t k = *held + 1; k <= frame; ++k) {
        const std::vector<DesktopRect> changed = desktop_.damage(k);
        rects.insert(rects.end(), changed.begin(), changed.end());
    }
    return rects;
}

PresentResult StreamDisplay::present(std::uint64_t frame) {
    PresentResult result;
    std::uint32_t index = 0;
    // An index above 1 would reach past the two surfaces, so it counts as a failure too. Neither
    // frame record moves, and the next present therefore covers the skipped changes.
    if (entry_.ddiAcquireBuffer(target_, &index) != 0 || index > 1) {
        ++failedAcquires_;
        return result;
    }
    const os::ProcessTimes started = os::currentThreadTimes();
    desktop_.paint(frame, changedSince(held_[index], frame), surfaces_[index].data(),
                   static_cast<std::ptrdiff_t>(mode_.width) * 4);
    held_[index] = frame;
    result.painting = processorTimeSince(started);

    std::vector<_MUXCOREDDI_RECT> rects;
    // The surface may be older than what was presented last: if it held frame 3 and frame 4 went
    // out from the other one, presenting 5 repaints the changes of 4 and 5 but reports those of 5.
    for (const DesktopRect& rect : changedSince(lastPresented_, frame)) {
        rects.push_back({rect.left, rect.top, rect.right, rect.bottom});
        result.damagedPixels += static_cast<std::uint64_t>(rect.width()) * rect.height();
    }
    result.presentedAt = std::chrono::steady_clock::now();
    entry_.ddiPresentDirtyRects(target_, index, rects.data(),
                                static_cast<std::uint32_t>(rects.size()));
    lastPresented_ = frame;
    result.presented = true;
    return result;
}

} // namespace vx::host
