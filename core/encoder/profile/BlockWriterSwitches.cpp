/*
 * Copies two named flags of an option group into a plain struct whose members start as false.
 */
#include "core/encoder/profile/BlockWriterSwitches.h"

#include "core/sys/option/MultiOption.h"

namespace vx::nazo::vx3::encoder {

BlockWriterSwitches readBlockWriterOptions(const sys::option::MultiOption* group) {
    BlockWriterSwitches switches;
    if (group == nullptr)
        return switches;
    // getFlag gives null for a flag the group lacks, so the pointer is tested before its value is
    // read.
    const auto flag = [&](const char* name) {
        const sys::option::Flag* option = group->getFlag(name);
        return option != nullptr && option->get();
    };
    switches.sendNullBlocks = flag("SendNullBlocks");
    switches.wrapDataAndControlBlocksInStoreBlocks = flag("WrapDataAndControlBlocksInStoreBlocks");
    return switches;
}

} // namespace vx::nazo::vx3::encoder
