#pragma once
// The 15 encoder slots of the parallel encoder: a row task borrows one for the row it codes, so
// rows never share coding state or output buffers.

#include "core/encoder/parallel/RecordingBlockSink.h"
#include "core/encoder/stats/StatsGatherer.h"
#include "core/encoder/tiles/TileSink.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vx::nazo::vx3::encoder {

class TileEncoderFactory;

struct EncoderSlot {
    std::int32_t index = 0;
    bool inUse = false;
    // The slot's tile encoder writes into `blocks`, which it owns.
    std::unique_ptr<TileSink> encoder;
    RecordingBlockSink* blocks = nullptr;
    std::shared_ptr<encoderstats::StatsAccumulator> statistics;
    std::unique_ptr<encoderstats::StatsGatherer> slotGatherer;
};

class PplResourceArbiter {
public:
    static constexpr int slotCount = 15;

    explicit PplResourceArbiter(const TileEncoderFactory& tiles);

    // The first free slot in index order, waiting while all are taken. Any thread.
    EncoderSlot& acquire();
    // Any thread; the slot must have come from acquire.
    void release(EncoderSlot& slot);
    // Between groups: every slot's encoder takes the channel; a busy slot is reported.
    void selectChannel(int channel);
    // Between groups: the sum of the slots' statistics, which start again from zero.
    encoderstats::EncoderStats stats();

private:
    std::mutex lock_;
    std::condition_variable freed_;
    int available_ = slotCount;
    std::vector<EncoderSlot> slots_;
};

} // namespace vx::nazo::vx3::encoder
