/*
 * Keeps track of which qualities' tables are in which slot and writes a table block only when a
 * quality is newly placed. select works on loaded_, the records' slots and slotByTables_, which
 * slotOf then searches while tiles are coded. snapshot copies that placement, restore brings the
 * copy back, and forget empties the loaded and accepted lists so that the next select writes every
 * table again.
 */
#include "core/encoder/profile/TsTableSelector.h"

#include "core/encoder/conformance/ConformanceException.h"
#include "core/encoder/profile/Profile.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {

TsTableSelector::TsTableSelector(const Profile& profile, std::uint8_t slotCount)
    : slotCount_(slotCount) {
    for (const PlaneStepTables& tables : profile.stepTables()) {
        auto block = std::make_unique<TableSelectionCommand>(tables);
        block->storeKey = 0xFFFFFFFF;
        tableBlocks_.push_back(std::move(block));
    }
    records_.resize(256);
    for (int q = 0; q < 256; ++q) {
        Record& record = records_[q];
        record.quality = static_cast<std::uint8_t>(q);
        record.quantisers = profile.quantisersFor(record.quality);
        // Records of qualities with the same profile index share one block, so a fixed-quality
        // profile has 256 records pointing to a single block. tableBlocks_ owns the blocks.
        record.tableBlock = tableBlocks_.at(profile.indexOf(record.quality)).get();
    }
}

void TsTableSelector::select(std::vector<std::uint8_t> qualities, BlockSink& sink) {
    std::sort(qualities.begin(), qualities.end());
    qualities.erase(std::unique(qualities.begin(), qualities.end()), qualities.end());
    if (qualities.size() > slotCount_)
        throw codec::ConformanceException("Too many qualities specified");
    std::vector<std::uint8_t> free;
    for (int slot = 0; slot < slotCount_; ++slot)
        free.push_back(static_cast<std::uint8_t>(slot));
    const auto isLoaded = [&](std::uint8_t q) {
        return std::find(loaded_.begin(), loaded_.end(), q) != loaded_.end();
    };
    // Slots that stay in use are taken out first, or a new quality could overwrite one. With 4
    // slots, 64 in slot 0 and 80 in slot 1, a request for 80 and 90 leaves 0, 2 and 3 free; 90
    // gets slot 0 and 64 is dropped.
    for (const std::uint8_t q : qualities) {
        if (isLoaded(q))
            free.erase(std::remove(free.begin(), free.end(), records_[q].slot), free.end());
    }
    slotByTables_.clear();
    for (const std::uint8_t q : qualities) {
        Record& record = records_[q];
        if (!isLoaded(q)) {
            // There is always a free slot here, as the distinct qualities were checked against
            // slotCount_ above.
            record.slot = free.front();
            free.erase(free.begin());
            record.tableBlock->setSlot(record.slot);
            record.tableBlock->write(sink);
        }
        slotByTables_[record.quantisers.plane[0]] = record.slot;
    }
    // Replaced last, because isLoaded must see the previous list throughout the loop.
    loaded_ = std::move(qualities);
}

// Looks up by pointer identity, so the quantiser must be the profile's own object, not an equal
// one.
std::uint8_t TsTableSelector::slotOf(const Quantiser* lumaQuantiser) const {
    const auto found = slotByTables_.find(lumaQuantiser);
    if (found == slotByTables_.end())
        throw std::runtime_error("Device is not configured properly");
    return found->second;
}

void TsTableSelector::snapshot() {
    acceptedSlots_.clear();
    for (const std::uint8_t q : loaded_)
        acceptedSlots_[q] = records_[q].slot;
    acceptedSlotByTables_ = slotByTables_;
}

void TsTableSelector::restore() {
    loaded_.clear();
    for (const auto& [q, slot] : acceptedSlots_) {
        // The block's slot is put back along with the record's, since select may have changed both
        // for the rejected frame.
        records_[q].tableBlock->setSlot(slot);
        records_[q].slot = slot;
        loaded_.push_back(q);
    }
    slotByTables_ = acceptedSlotByTables_;
}

void TsTableSelector::forget() {
    loaded_.clear();
    // Cleared as well, or a restore before the next snapshot would mark the old qualities as
    // loaded again.
    acceptedSlots_.clear();
}

std::unique_ptr<TsTableSelector> createTsTableSelector(const Profile& profile,
                                                       std::uint8_t slotCount) {
    return std::make_unique<TsTableSelector>(profile, slotCount);
}

} // namespace vx::nazo::vx3::encoder
