/*
 * Stands in for a buffer sink by lending memory through acquire() and copying what comes back
 * through commit(). Each channel has one room, so a commit is labelled with the class of that
 * channel's latest acquire(), and acquiring again overwrites the bytes lent before.
 */
#pragma once
// A buffer sink writer for the tests: lends room of a chosen size per channel and keeps every
// committed block, with its class and channel, and every flush, in the order they came.

#include "core/encoder/blocks/IBufferSinkWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

class RecordingBufferSinkWriter final : public IBufferSinkWriter {
public:
    struct Block {
        std::uint32_t channel = 0;
        std::uint32_t blockClass = 0;
        std::vector<std::uint8_t> bytes;
    };

    explicit RecordingBufferSinkWriter(std::size_t room = 6144) : room_(room) {}

    SinkBuffer acquire(std::uint64_t size, std::uint32_t blockClass,
                       std::uint32_t channel) override {
        // The requested size is merely logged: the caller gets room_ bytes even if it asked for
        // more, and must keep within the size returned.
        acquiredSizes.push_back(size);
        Room& room = rooms_[channel];
        // The fill makes bytes the caller left unwritten show up as 0xEE instead of as data of an
        // earlier block.
        room.bytes.assign(room_, 0xEE);
        room.blockClass = blockClass;
        return {room.bytes.data(), room_};
    }
    void commit(const SinkBuffer& buffer, std::uint32_t channel) override {
        // A null buffer leaves no trace, neither a block nor an entry in the calls.
        if (buffer.data == nullptr)
            return;
        // Copies as many bytes as the buffer's size says, so a caller commits part of the room by
        // lowering it.
        blocks.push_back({channel, rooms_[channel].blockClass,
                          std::vector<std::uint8_t>(buffer.data, buffer.data + buffer.size)});
        calls.push_back("block");
    }
    std::int32_t endTransaction() override { return record("endTransaction"); }
    std::int32_t flush() override { return record("flush"); }
    std::int32_t asyncFlush(const FlushToken& token) override {
        tokens.push_back(token);
        return record("asyncFlush");
    }
    sys::EventTemplate<sys::AsyncFlushEvent>::Source& asyncFlushSource() override { return source; }

    // The blocks' bytes alone.
    std::vector<std::vector<std::uint8_t>> blockBytes() const {
        std::vector<std::vector<std::uint8_t>> all;
        for (const Block& block : blocks)
            all.push_back(block.bytes);
        return all;
    }
    // Empties the recordings; the status and the rooms with their classes stay.
    void clear() {
        blocks.clear();
        calls.clear();
        tokens.clear();
        acquiredSizes.clear();
    }

    std::vector<Block> blocks;
    std::vector<std::string> calls;
    std::vector<FlushToken> tokens;
    std::vector<std::uint64_t> acquiredSizes;
    // Returned by endTransaction(), flush() and asyncFlush(); a test sets it to play a failing
    // sink.
    std::int32_t status = 0;
    sys::EventTemplate<sys::AsyncFlushEvent>::Source source;

private:
    struct Room {
        std::vector<std::uint8_t> bytes;
        std::uint32_t blockClass = 0;
    };
    std::int32_t record(const char* call) {
        calls.push_back(call);
        return status;
    }

    std::size_t room_;
    std::map<std::uint32_t, Room> rooms_;
};

} // namespace vx::nazo::vx3::encoder::test
