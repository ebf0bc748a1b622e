#pragma once
// How one head frames the encoded data of each picture for the adapter and learns when the
// adapter has it. The head's device window calls it at the start and end of every frame and when
// the head is started, blanked or shown again; its FrameCompleteEvent tells the device window and
// the quality policy that a frame is done.

#include "core/encoder/quality/QualityTypes.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder {

struct FrameCompleteEvent {
    std::uint32_t frameId = 0;
};

struct StreamFrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Every operation runs on the head's device-window thread. FrameCompleteEvent handlers run under
// the source's lock on the thread that raises the event: the device-window thread for frame-store
// heads, the transport's thread for the others.
class VideoStreamStrategy : public sys::EventTemplate<FrameCompleteEvent>::Source {
public:
    ~VideoStreamStrategy() override = default;
    // Once, after the device window subscribed to FrameCompleteEvent.
    virtual void start() = 0;
    // The head's placement became non-empty again after being empty.
    virtual void resume() = 0;
    // Before the frame's tiles are encoded. `qualities` are the distinct qualities the frame
    // uses, ascending; `resetStore` asks for a fresh frame store.
    virtual void beginFrame(std::uint32_t frameId, const StreamFrameSize& size,
                            const std::vector<std::uint8_t>& qualities, bool resetStore) = 0;
    // After the frame's blocks are written; `aborted` when encoding failed.
    virtual void endFrame(std::uint32_t frameId, bool aborted) = 0;
    // The result of the last frame's check against the adapter's limits.
    virtual ConformanceResult conformance() const = 0;
    // The head's placement became empty.
    virtual void blank() = 0;
};

} // namespace vx::nazo::vx3::encoder
