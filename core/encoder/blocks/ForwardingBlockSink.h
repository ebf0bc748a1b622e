#pragma once
// The writing half of a block sink, handed to what it writes through: the block frame it fills,
// or the sink it wraps. A sink built on it says only how a block begins, ends and is abandoned.

#include "core/encoder/blocks/BlockSink.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vx::nazo::vx3::encoder {

template <class Target> class ForwardingBlockSink : public BlockSink {
public:
    std::uint8_t* position() override { return target_.position(); }
    void skip(std::size_t n) override { target_.skip(n); }
    void putU8(std::uint8_t value) override { target_.putU8(value); }
    void putU16(std::uint16_t value) override { target_.putU16(value); }
    void putU32(std::uint32_t value) override { target_.putU32(value); }
    std::size_t room() const override { return target_.room(); }

protected:
    template <class... Arguments>
    explicit ForwardingBlockSink(Arguments&&... arguments)
        : target_(std::forward<Arguments>(arguments)...) {}

    Target target_;
};

} // namespace vx::nazo::vx3::encoder
