#pragma once
// The stream interfaces of the core: every stream has a time-out and a waitable that is raised
// when it may have input. Block streams move datagrams in blocks, byte streams move bytes, and
// atom streams move whole messages over a byte stream.

#include "core/sys/threads/IWaitable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::sys {

class Stream {
public:
    // Milliseconds: WaitForever waits without limit (the initial value), 0 does not wait.
    static constexpr std::uint32_t NoTimeLimit = 0xFFFFFFFF;

    virtual ~Stream() = default;
    virtual void setTimeout(std::uint32_t milliseconds) { timeout_ = milliseconds; }
    virtual void flush() = 0;
    // Raised when the stream may have input; waited on alone or in a WaitableSet.
    virtual IWaitable& getWaitable() = 0;

    std::uint32_t getTimeout() const { return timeout_; }

protected:
    std::uint32_t timeout_ = NoTimeLimit;
};

// The unit of a block stream: the vector's size is the capacity, the payload starts at offset.
struct Block {
    std::vector<std::uint8_t> bytes;
    std::uint32_t offset = 0;
};

class NetAddress;

class BlockStream : public Stream {
public:
    void flush() override {}
    // The bytes sent from the block's offset.
    virtual int send(Block& block, std::uint32_t length) = 0;
    // Each block's first lengths[i] bytes from its offset as a datagram of its own, in order.
    virtual void sendMany(Block* const* blocks, const std::uint32_t* lengths, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            send(*blocks[i], lengths[i]);
    }
    // One datagram into the block at its offset; the count goes to length.
    virtual int receive(Block& block, int& length) = 0;
    virtual int sendTo(Block& block, std::uint32_t length, const NetAddress& address) = 0;
    // As receive; the sender becomes a new address owned by the caller.
    virtual int receiveFrom(Block& block, int& length, NetAddress*& address) = 0;
    // Null is allowed.
    virtual void freeBlock(Block* block) = 0;
    virtual Block* allocateBlock() = 0;
};

class ByteStream : public Stream {
public:
    // The bytes moved, 0 when none could be moved now.
    virtual int read(void* buffer, std::uint32_t size) = 0;
    virtual int write(const void* data, std::uint32_t size) = 0;
};

// A byte stream whose read and write move whole atoms: a 16-bit little-endian length, then that
// many bytes.
// read answers the atom's length (0 for an empty atom) or NoAtomYet while no whole atom has
// arrived; write refuses an atom longer than MaximumAtomSize.
class AtomStream : public ByteStream {
public:
    static constexpr std::uint32_t MaximumAtomSize = 65535;
    static constexpr int NoAtomYet = -1;
};

} // namespace vx::sys
