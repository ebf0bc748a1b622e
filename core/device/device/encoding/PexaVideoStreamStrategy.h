#pragma once
// The video stream strategy of the heads that draw into pages of device memory (Pexa and Korren):
// every frame is presented on its page and flushed asynchronously with a token naming the frame
// and this strategy, and the frame counts as complete only when the transport reports that
// flush delivered.

#include "core/encoder/stream/VideoStreamStrategy.h"
#include "core/sys/libutils/event/AsyncFlushEvent.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::encoder {

class BlockWriter;

class PexaVideoStreamStrategy : public VideoStreamStrategy,
                                public sys::EventTemplate<sys::AsyncFlushEvent>::Handler,
                                public sys::Logger::Logged {
public:
    // Owns the block writer and listens to its flush notifications for its whole life.
    explicit PexaVideoStreamStrategy(std::unique_ptr<BlockWriter> blockWriter);
    ~PexaVideoStreamStrategy() override;

    void start() override;
    void resume() override;
    void beginFrame(std::uint32_t frameId, const StreamFrameSize& size,
                    const std::vector<std::uint8_t>& qualities, bool resetStore) override;
    // An aborted frame is reported as a broken contract and then flushed like any other, so its
    // FrameCompleteEvent still comes.
    void endFrame(std::uint32_t frameId, bool aborted) override;
    ConformanceResult conformance() const override { return {}; }
    void blank() override {}

    // On the transport's thread: a flush of this strategy raises FrameCompleteEvent for its
    // frame there, under the source's lock; flushes of others are ignored.
    void handle(const sys::EventTemplate<sys::AsyncFlushEvent>::Source* source,
                const sys::AsyncFlushEvent& event) override;

    std::uint32_t tag() const { return tag_; }

private:
    std::unique_ptr<BlockWriter> blockWriter_;
    sys::EventTemplate<sys::AsyncFlushEvent>::Source* flushSource_;
    // Written once before any flush is asked for, read-only afterwards.
    std::uint32_t tag_;
};

// The same strategy under the Korren family's own name.
class KorrenVideoStreamStrategy final : public PexaVideoStreamStrategy {
public:
    explicit KorrenVideoStreamStrategy(std::unique_ptr<BlockWriter> blockWriter)
        : Identity("KorrenVideoStreamStrategy", {}, nullptr),
          PexaVideoStreamStrategy(std::move(blockWriter)) {}
};

} // namespace vx::nazo::vx3::encoder
