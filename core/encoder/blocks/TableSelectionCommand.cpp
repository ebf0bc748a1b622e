/*
 * Writes a copy of one set of step tables, taken at construction, together with the slot it goes
 * into. The command starts dirty, and setSlot makes it dirty again even when the slot is
 * unchanged.
 */
#include "core/encoder/blocks/TableSelectionCommand.h"

#include "core/encoder/blocks/BlockSink.h"

namespace vx::nazo::vx3::encoder {

TableSelectionCommand::TableSelectionCommand(const PlaneStepTables& tables) : tables_(tables) {
    blockClass = 3;
    dirty = true;
}

void TableSelectionCommand::setSlot(std::uint8_t slot) {
    slot_ = slot;
    dirty = true;
}

void TableSelectionCommand::putOpcode() {
    sink().putU8(0x0A);
}

bool TableSelectionCommand::putBody() {
    BlockSink& out = sink();
    out.putU8(slot_);
    // The adapter takes the planes from the last one down.
    for (int k = 2; k >= 0; --k)
        out.putU16(planes_[k]);
    // Interleaved by position: one step of each plane before the next position.
    for (std::size_t i = 0; i < tables_.plane[0].size(); ++i) {
        for (int k = 2; k >= 0; --k)
            out.putU16(tables_.plane[k][i]);
    }
    out.putU16(static_cast<std::uint16_t>(flags_[0] | flags_[1] << 8));
    return true;
}

} // namespace vx::nazo::vx3::encoder
