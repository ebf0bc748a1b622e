/*
 * Maps DMA format numbers to pixel sizes and FourCCs through one table, and derives row strides
 * from them.
 */
#include "core/encoder/blocks/DmaFormat.h"

#include "core/pixel/format/FormatCodes.h"
#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {

namespace dma_format {
struct Entry {
    sys::FourCC fourcc;
    std::int32_t bytesPerPixel;
};
using sys::pixel::PixTypeHelper;
// The position is the format number, so reordering entries would change the meaning of stored
// formats. The bounds in entry() and dmaFormatFromFourCC() must follow its length.
constexpr Entry table[] = {
    {sys::pixel::nm16Format, PixTypeHelper<sys::pixel::PixType565Base>::bytesPerPixel},
    {sys::pixel::nm32Format, PixTypeHelper<sys::pixel::PixTypeXrgbBase>::bytesPerPixel},
    {sys::pixel::nm24Format, PixTypeHelper<sys::pixel::PixTypeRgbBase>::bytesPerPixel},
    {sys::pixel::nm30Format, PixTypeHelper<sys::pixel::PixTypeRgb30Base>::bytesPerPixel}};

const Entry& entry(DmaFormat format) {
    // The format is a signed integer, so negative numbers need their own test before indexing.
    if (format < 0 || format > 3)
        throw std::runtime_error("Unknown DMA format");
    return table[format];
}
} // namespace dma_format

std::int32_t dmaBytesPerPixel(DmaFormat format) {
    return dma_format::entry(format).bytesPerPixel;
}

sys::FourCC dmaFourCC(DmaFormat format) {
    return dma_format::entry(format).fourcc;
}

DmaFormat dmaFormatFromFourCC(sys::FourCC fourcc) {
    for (DmaFormat format = 0; format < 4; ++format) {
        if (dma_format::table[format].fourcc == fourcc)
            return format;
    }
    throw std::runtime_error("Unknown fourCC");
}

std::int32_t dmaStride(std::int32_t width, DmaFormat format, std::int32_t alignment,
                       std::int32_t minimum) {
    // With 1366 pixels at 4 bytes the width becomes 1408 and the stride 5632; an alignment of 1024
    // raises that to 6144.
    std::int32_t stride = dmaBytesPerPixel(format) * ((width + 63) / 64 * 64);
    if (alignment != 0) {
        stride = (stride + alignment - 1) / alignment * alignment;
        if (minimum % alignment != 0)
            VX_ASSERT_FAILED("minimum % alignment == 0");
    }
    // Applied after the alignment, so the result stays aligned only if the minimum is itself a
    // multiple.
    return std::max(stride, minimum);
}

} // namespace vx::nazo::vx3::encoder
