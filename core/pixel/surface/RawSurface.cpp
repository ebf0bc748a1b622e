/*
 * Reads packed RGB pixels straight from the buffer and writes them as 565 words, as 565 words with
 * 323 residuals, or as XRGB words. A read turns its request into a clipped pixel rectangle, then
 * hands one row at a time to a row helper, which picks its conversion from the stored type at
 * compile time. Rows whose stored form already matches the output are copied, and the others are
 * decoded and packed again. Nothing is kept between reads, and the output planes belong to the
 * caller.
 */
#include "core/pixel/surface/RawSurface.h"

#include "core/pixel/format/ColourKernels.h"
#include "core/pixel/format/PixelTypes.h"

#include <cstring>
#include <type_traits>

namespace vx::sys {

namespace {

using pixel::PixTypeRgb30Base;
using pixel::PixTypeRgbBase;

// Pixel i of a row of the stored type, read byte-wise (rows need no alignment).
template <class T> T loadPixel(const std::uint8_t* row, std::int32_t i) {
    T p;
    std::memcpy(&p, row + std::ptrdiff_t{i} * static_cast<std::ptrdiff_t>(sizeof(T)), sizeof p);
    return p;
}

// The last branch takes whatever type the earlier ones do not name, which here is R10G10B10. A new
// stored type therefore needs its own branch before it.
template <class T> pixel::Rgb rgbOf(T p) {
    if constexpr (std::is_same_v<T, std::uint16_t>)
        return pixel::PixType565Base::toRgb(p);
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return pixel::PixType323Base::toRgb(p);
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return pixel::PixTypeXrgbBase::toRgb(p);
    else if constexpr (std::is_same_v<T, PixTypeRgbBase::DataType>)
        return PixTypeRgbBase::toRgb(p);
    else
        return PixTypeRgb30Base::toRgb(p);
}

// For 8-bit and 16-bit pixels this gives the same words as row565And323, so a caller that drops
// the residuals still gets the same 565 plane.
template <class T> void row565(const std::uint8_t* row, std::uint16_t* out, std::int32_t count) {
    if constexpr (std::is_same_v<T, std::uint16_t>)
        std::memcpy(out, row, sizeof(std::uint16_t) * static_cast<std::size_t>(count));
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        std::memset(out, 0, sizeof(std::uint16_t) * static_cast<std::size_t>(count));
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        pixel::rgbRowTo565(row, 1, out, count);
    else if constexpr (std::is_same_v<T, PixTypeRgbBase::DataType>)
        pixel::rgbRowTo565(row, 0, out, count);
    else
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = pixel::pack565(rgbOf(loadPixel<T>(row, i)));
}

template <class T>
void row565And323(const std::uint8_t* row, std::uint16_t* out565, std::uint8_t* out323,
                  std::int32_t count) {
    // n counts pixels, not bytes: the 565 plane receives 2n bytes and the 323 plane n.
    const auto n = static_cast<std::size_t>(count);
    if constexpr (std::is_same_v<T, std::uint16_t>) {
        std::memcpy(out565, row, sizeof(std::uint16_t) * n);
        std::memset(out323, 0, n);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        std::memset(out565, 0, sizeof(std::uint16_t) * n);
        std::memcpy(out323, row, n);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        pixel::rgbRowTo565And323(row, 1, out565, out323, count);
    } else if constexpr (std::is_same_v<T, PixTypeRgbBase::DataType>) {
        pixel::rgbRowTo565And323(row, 0, out565, out323, count);
    } else {
        // Each pixel is decoded once and the same colour is packed twice, so the word and its
        // residual always belong together.
        for (std::int32_t i = 0; i < count; ++i) {
            const pixel::Rgb c = rgbOf(loadPixel<T>(row, i));
            out565[i] = pixel::pack565(c);
            out323[i] = pixel::pack323(c);
        }
    }
}

template <class T> void rowXrgb(const std::uint8_t* row, std::uint32_t* out, std::int32_t count) {
    if constexpr (std::is_same_v<T, std::uint32_t>) {
        // The fourth byte is delivered as stored.
        std::memcpy(out, row, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
    } else {
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = pixel::packXrgb(rgbOf(loadPixel<T>(row, i)));
    }
}

} // namespace

template <class T>
RawSurface<T>::RawSurface(const pixel::ConstFrameBuffer& buffer,
                          const geometry::Transform& transform)
    : SimpleSurface<8 * static_cast<int>(sizeof(T))>(buffer, transform) {}

// Output rows are packed at the clipped width, not the requested one. With an origin of 0 and a
// buffer 8 pixels wide, a request at x = 6 of width 5 gives p.width = 2, so the second row starts
// at index 2 of both planes. The caller must expect that width.
template <class T>
void RawSurface<T>::read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                                  std::uint8_t* plane323) const {
    const geometry::RectL p = this->pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane565 += p.width, plane323 += p.width)
        row565And323<T>(this->rowAddress(p.y + j) + std::ptrdiff_t{p.x} * sizeof(T), plane565,
                        plane323, p.width);
}

// Source rows lie pitch bytes apart, output rows p.width words apart. The column offset is in
// bytes: p.x = 3 with a 4-byte type starts 12 bytes into the row.
template <class T>
void RawSurface<T>::read565(const geometry::RectD& rect, std::uint16_t* plane) const {
    const geometry::RectL p = this->pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane += p.width)
        row565<T>(this->rowAddress(p.y + j) + std::ptrdiff_t{p.x} * sizeof(T), plane, p.width);
}

template <class T>
void RawSurface<T>::readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const {
    // A rectangle clipped to no height skips the loop and leaves the plane untouched.
    const geometry::RectL p = this->pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane += p.width)
        rowXrgb<T>(this->rowAddress(p.y + j) + std::ptrdiff_t{p.x} * sizeof(T), plane, p.width);
}

// The member definitions are visible only in this source file, so a stored type missing from this
// list would compile elsewhere but fail to link.
template class RawSurface<std::uint8_t>;
template class RawSurface<std::uint16_t>;
template class RawSurface<std::uint32_t>;
template class RawSurface<PixTypeRgbBase::DataType>;
template class RawSurface<PixTypeRgb30Base::R10G10B10>;

} // namespace vx::sys
