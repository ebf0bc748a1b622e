#pragma once
// Which quality's step tables sit in which of the adapter's table slots, for one head.

#include "core/encoder/blocks/TableSelectionCommand.h"
#include "core/encoder/quantisers/Quantiser.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

class BlockSink;
class Profile;

// select, snapshot, restore and forget run on the head's rendering thread; slotOf only reads
// and may be called by several tile encoders at once while a frame's tiles are coded.
class TsTableSelector {
public:
    TsTableSelector(const Profile& profile, std::uint8_t slotCount);
    virtual ~TsTableSelector() = default;

    // Gives every listed quality a slot: those loaded keep theirs, new ones take the lowest free
    // slots and their tables are written into the sink at once. Throws
    // codec::ConformanceException "Too many qualities specified", changing nothing, when the
    // frame lists more distinct qualities than there are slots.
    virtual void select(std::vector<std::uint8_t> qualities, BlockSink& sink);
    // The slot holding the tables of this luma quantiser; std::runtime_error "Device is not
    // configured properly" when none does.
    virtual std::uint8_t slotOf(const Quantiser* lumaQuantiser) const;
    // The adapter accepted the frame: its placement is the one to return to.
    virtual void snapshot();
    // The frame was rejected: back to the last snapshot.
    virtual void restore();
    // The adapter's slots are refilled from scratch at the next select.
    virtual void forget();

private:
    struct Record {
        std::uint8_t quality = 0;
        QuantiserSet quantisers;
        TableSelectionCommand* tableBlock = nullptr;
        std::uint8_t slot = 0;
    };

    std::vector<std::unique_ptr<TableSelectionCommand>> tableBlocks_;
    std::vector<Record> records_;
    std::vector<std::uint8_t> loaded_;
    std::map<const Quantiser*, std::uint8_t> slotByTables_;
    std::map<std::uint8_t, std::uint8_t> acceptedSlots_;
    std::map<const Quantiser*, std::uint8_t> acceptedSlotByTables_;
    std::uint8_t slotCount_;
};

std::unique_ptr<TsTableSelector> createTsTableSelector(const Profile& profile,
                                                       std::uint8_t slotCount);

} // namespace vx::nazo::vx3::encoder
