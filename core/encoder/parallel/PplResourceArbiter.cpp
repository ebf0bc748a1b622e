/*
 * Keeps a fixed table of encoder slots that parallel tasks borrow with acquire and give back with
 * release, waiting while all are taken. A mutex guards the in-use flags and the free count in
 * those two; selectChannel and stats walk the table without it, so they must run while no task
 * holds a slot.
 */
#include "core/encoder/parallel/PplResourceArbiter.h"

#include "core/encoder/tiles/TileEncoderFactory.h"
#include "core/sys/assert/Assert.h"

#include <stdexcept>

namespace vx::nazo::vx3::encoder {

PplResourceArbiter::PplResourceArbiter(const TileEncoderFactory& tiles) : slots_(slotCount) {
    for (int i = 0; i < slotCount; ++i) {
        EncoderSlot& slot = slots_[i];
        slot.index = i;
        auto blocks = std::make_unique<RecordingBlockSink>();
        // Taken before the move below, which empties the local pointer.
        slot.blocks = blocks.get();
        slot.encoder = tiles.createOver(std::move(blocks));
        slot.statistics = std::make_shared<encoderstats::StatsAccumulator>();
        slot.slotGatherer = encoderstats::createStatsGatherer(slot.statistics);
    }
}

EncoderSlot& PplResourceArbiter::acquire() {
    std::unique_lock<std::mutex> lock(lock_);
    // A waiting task blocks its thread; the pool's other threads go on with other rows.
    freed_.wait(lock, [this] { return available_ > 0; });
    --available_;
    for (EncoderSlot& slot : slots_)
        if (!slot.inUse) {
            slot.inUse = true;
            return slot;
        }
    // The count guarantees a free slot; without one the table is broken beyond repair.
    VX_ASSERT_FAILED("a free encoder slot after the count let a task through");
    // Undoes the decrement above, so the failed call does not shrink the count for later tasks.
    ++available_;
    throw std::logic_error("no free encoder slot");
}

// Call this once per acquire: a second release would raise the count past the free slots and let a
// task through to the exception in acquire.
void PplResourceArbiter::release(EncoderSlot& slot) {
    {
        const std::lock_guard<std::mutex> lock(lock_);
        slot.inUse = false;
        ++available_;
    }
    freed_.notify_one();
}

void PplResourceArbiter::selectChannel(int channel) {
    for (EncoderSlot& slot : slots_) {
        if (slot.inUse)
            VX_ASSERT_FAILED("encoder slots are free while the channel changes");
        slot.encoder->selectChannel(channel);
    }
}

encoderstats::EncoderStats PplResourceArbiter::stats() {
    encoderstats::EncoderStats sum;
    for (EncoderSlot& slot : slots_) {
        if (slot.inUse)
            VX_ASSERT_FAILED("encoder slots are free while statistics are read");
        sum += slot.statistics->get();
        // Resetting after the read makes the next call return just what was gathered since this
        // one.
        slot.statistics->reset();
    }
    return sum;
}

} // namespace vx::nazo::vx3::encoder
