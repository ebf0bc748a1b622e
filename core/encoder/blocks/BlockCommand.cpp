/*
 * Runs the fixed sequence of a block, from begin to end, around the opcode and body that derived
 * commands supply, and keeps dirty in step.
 */
#include "core/encoder/blocks/BlockCommand.h"

#include "core/encoder/blocks/BlockSink.h"

namespace vx::nazo::vx3::encoder {

bool BlockCommand::write(BlockSink& target) {
    // Detaches the sink on every way out, abandoning the block unless it was ended.
    struct Attachment {
        BlockSink*& sink;
        bool open = true;
        ~Attachment() {
            if (open)
                sink->abandon();
            sink = nullptr;
        }
    };
    sink_ = &target;
    Attachment attachment{sink_};
    target.begin(blockClass);
    putOpcode();
    if (!putBody())
        return false;
    // end closes the block itself, even when it returns false, so the destructor must only detach.
    attachment.open = false;
    const bool sent = target.end(storeKey);
    dirty = false;
    return sent;
}

bool BlockCommand::writeIfDirty(BlockSink& target) {
    if (!dirty)
        return false;
    const bool sent = write(target);
    // write returns before clearing dirty when the body fails.
    dirty = false;
    return sent;
}

} // namespace vx::nazo::vx3::encoder
