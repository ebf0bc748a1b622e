#pragma once
// The two switches of a head's block-writer factory, read from the device's options.

namespace vx::sys::option {
class MultiOption;
}

namespace vx::nazo::vx3::encoder {

struct BlockWriterSwitches {
    bool sendNullBlocks = false;
    bool wrapDataAndControlBlocksInStoreBlocks = false;
};

// The flags "SendNullBlocks" and "WrapDataAndControlBlocksInStoreBlocks" of the group; a flag
// the group lacks, and a null group, read as false.
BlockWriterSwitches readBlockWriterOptions(const sys::option::MultiOption* group);

} // namespace vx::nazo::vx3::encoder
