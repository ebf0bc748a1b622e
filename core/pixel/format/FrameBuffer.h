#pragma once
// How pixels are handed between modules: a description, not an owner.

#include "core/pixel/format/FourCC.h"

#include <cstdint>
#include <type_traits>

namespace vx::sys::pixel {

// data points at the first byte of row 0 (of the first plane, for planar formats); pitch is the
// distance in bytes from one row to the next and may exceed width times the pixel size. Whoever
// makes the description keeps the memory alive and unchanged in size while it is used; nothing
// checks that the memory matches. Offsets are products of these 32-bit values, so a buffer
// spans at most 2,147,483,647 bytes.
template <class Byte> struct BasicFrameBuffer {
    Byte* data = nullptr;
    std::int32_t pitch = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    FourCC format;

    operator BasicFrameBuffer<const std::uint8_t>() const requires(!std::is_const_v<Byte>) {
        return {data, pitch, width, height, format};
    }
};

using ConstFrameBuffer = BasicFrameBuffer<const std::uint8_t>;
using FrameBuffer = BasicFrameBuffer<std::uint8_t>;

} // namespace vx::sys::pixel
