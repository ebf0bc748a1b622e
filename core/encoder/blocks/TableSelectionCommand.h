#pragma once
// Opcode 0x0A: one quality's step tables loaded into a table slot of the adapter.

#include "core/encoder/blocks/BlockCommand.h"
#include "core/encoder/profile/Profile.h"

#include <cstdint>

namespace vx::nazo::vx3::encoder {

// Body: the slot; the plane numbers 2, 1, 0 (16-bit); for each of the 12 step positions the
// steps of planes 2, 1 and 0; the 16-bit flags. Block class 3, keyless.
class TableSelectionCommand final : public BlockCommand {
public:
    explicit TableSelectionCommand(const PlaneStepTables& tables);

    // Marks the command dirty.
    void setSlot(std::uint8_t slot);
    std::uint8_t slot() const { return slot_; }

protected:
    void putOpcode() override;
    bool putBody() override;

private:
    std::uint8_t slot_ = 0;
    std::uint16_t planes_[3] = {0, 1, 2};
    PlaneStepTables tables_;
    std::uint8_t flags_[2] = {0, 0};
};

} // namespace vx::nazo::vx3::encoder
