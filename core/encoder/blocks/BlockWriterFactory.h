#pragma once
// Makes the block sinks of one head, as its two block-writer switches ask.

#include "core/encoder/blocks/BlockSink.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::encoder {

class BlockWriterFactory {
public:
    virtual ~BlockWriterFactory() = default;
    // A sink on the writer channel (0 to 15), nulling and wrapping as configured.
    virtual std::unique_ptr<BlockSink> createSink(std::uint32_t writerChannel) const = 0;
    virtual std::unique_ptr<BlockSink> createSink() const = 0;
    // A plain sink on channel 0 whatever the switches say: for blocks that are never nulled or
    // wrapped (the version and the frame tables).
    virtual std::unique_ptr<BlockSink> createPlainSink() const = 0;
};

} // namespace vx::nazo::vx3::encoder
