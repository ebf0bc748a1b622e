#pragma once
// A block sink for the tests: frames blocks in a buffer of its own and keeps every block it sent,
// and the bytes of the last block it refused.

#include "core/encoder/blocks/BlockFrame.h"
#include "core/encoder/blocks/ForwardingBlockSink.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

class MemoryBlockSink final : public ForwardingBlockSink<BlockFrame> {
public:
    explicit MemoryBlockSink(std::size_t capacity = blockBufferBytes) : buffer_(capacity) {}

    void begin(std::uint32_t blockClass) override {
        blockClass_ = blockClass;
        target_.open(buffer_.data(), buffer_.size());
    }
    bool end(std::uint32_t storeKey) override {
        const std::uint8_t* start = buffer_.data();
        const std::uint8_t* written = target_.position();
        const std::size_t size = target_.close();
        if (size == 0) {
            refused.emplace_back(start, written);
            return false;
        }
        sent.emplace_back(start, start + size);
        blockClasses.push_back(blockClass_);
        storeKeys.push_back(storeKey);
        return true;
    }
    void abandon() override {
        if (target_.isOpen())
            ++abandoned;
        target_.discard();
    }

    void clear() {
        sent.clear();
        blockClasses.clear();
        storeKeys.clear();
        refused.clear();
        abandoned = 0;
    }

    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::uint32_t> blockClasses;
    std::vector<std::uint32_t> storeKeys;
    // Refused blocks as written, their length field unset.
    std::vector<std::vector<std::uint8_t>> refused;
    int abandoned = 0;

private:
    std::vector<std::uint8_t> buffer_;
    std::uint32_t blockClass_ = 0;
};

} // namespace vx::nazo::vx3::encoder::test
