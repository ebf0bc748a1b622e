#pragma once
// Base of every block command: writes its opcode and body as one block into a sink.

#include <cstdint>

namespace vx::nazo::vx3::encoder {

class BlockSink;

class BlockCommand {
public:
    virtual ~BlockCommand() = default;

    // begin(blockClass), opcode, body, end(storeKey); clears dirty. True when the sink sent the
    // block. A body that cannot be formed abandons the block (false). Exceptions from the body
    // abandon it too and pass on.
    bool write(BlockSink& sink);
    // write when dirty; dirty is clear afterwards in either case. True when a block was sent.
    bool writeIfDirty(BlockSink& sink);

    std::uint32_t blockClass = 0;
    bool dirty = false;                  // state not yet sent
    std::uint32_t storeKey = 0xFFFFFFFF; // none

protected:
    virtual void putOpcode() = 0;
    // False when the body cannot be formed.
    virtual bool putBody() = 0;

    // The sink being written to; set only inside write.
    BlockSink& sink() const { return *sink_; }

private:
    BlockSink* sink_ = nullptr;
};

} // namespace vx::nazo::vx3::encoder
