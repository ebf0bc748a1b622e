#pragma once
// Row kernels for the conversions that are more than moving bits: YUV to RGB in fixed point, RGB
// into the 565 plane and the 323 residual plane, rows into and out of the reversible colour
// transform ("JRCT").
//
// A kernel with a vector form reads the SSE2 flag of core/sys/cpu/CpuFeatures.h once per call and
// runs the vector form when it is 1, the scalar form when it is 0. The YUV kernels differ between
// the two by design: the vector form (and the scalar head and tail beside it) uses the two-stage
// arithmetic, the scalar form the single-shift arithmetic (see ColourArithmetic.h), which is 0 or
// 1 below it per channel. Every other vector form gives the results of its scalar form bit for
// bit. Where the AVX2 and AVX-512 flags are 1 too, the kernels that have such forms run them
// (the YUY2 and the 3-byte RGB kernels have AVX-512 forms); they give the SSE2 form's results.
//
// Counts are pixels; a count of 0 does nothing. Rows need no alignment, and no kernel reads or
// writes a byte beyond the pixels it converts (a 4:2:2 pixel reads its whole four-byte group).
// The start column is the column of the first pixel in its image; only its lowest bit is used,
// to tell whether the first pixel is the second of a chroma pair. The kernels throw nothing,
// allocate nothing, take no lock and may run on any number of threads at once.

#include <cstdint>

namespace vx::sys::pixel {

// The three plane rows of a "JRCT" row and the column of the first pixel: the sample of pixel i
// is at byte 2 × (startColumn + i) of each plane row.
struct RctPlaneRows {
    std::int16_t* luma = nullptr;           // plane 0, (R + 2G + B) >> 2
    std::int16_t* redDifference = nullptr;  // plane 1, R - G
    std::int16_t* blueDifference = nullptr; // plane 2, B - G
    std::int32_t startColumn = 0;
};

struct ConstRctPlaneRows {
    const std::int16_t* luma = nullptr;
    const std::int16_t* redDifference = nullptr;
    const std::int16_t* blueDifference = nullptr;
    std::int32_t startColumn = 0;
};

// 4:2:0 rows. luma points at the first pixel's own luma byte; u and v at the chroma samples of
// its pair (column startColumn / 2 of the chroma row).
void yuv420RowTo565(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                    std::uint16_t* out, std::int32_t count, std::int32_t startColumn);
void yuv420RowToXrgb(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                     std::uint32_t* out, std::int32_t count, std::int32_t startColumn);
void yuv420RowTo565And323(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                          std::uint16_t* out565, std::uint8_t* out323, std::int32_t count,
                          std::int32_t startColumn);

// 4:2:2 ("YUY2") rows. source points at the first pixel's own luma byte (byte 2 × startColumn of
// the row): for an odd start column that is Y1 of its group, with U one byte before it and V one
// byte after.
void yuyvRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count,
                  std::int32_t startColumn);
void yuyvRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count, std::int32_t startColumn);
// Two-stage arithmetic on both paths (its vector form gives the scalar form's results).
void yuyvRowToXrgb(const std::uint8_t* source, std::uint32_t* out, std::int32_t count,
                   std::int32_t startColumn);

// Pixels of the bytes B, G, R followed by extraBytes ignored bytes: 0 for "NM24", 1 for "XRGB".
// Only 0 and 1 are defined.
void rgbRowTo565(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out,
                 std::int32_t count);
void rgbRowTo565And323(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out565,
                       std::uint8_t* out323, std::int32_t count);
// Pixels of the bytes R, G, B followed by extraBytes ignored bytes (1 for "XBGR"; other counts
// always take the scalar form).
void bgrRowTo565(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out,
                 std::int32_t count);
void bgrRowTo565And323(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out565,
                       std::uint8_t* out323, std::int32_t count);

// 32-bit pixels (bytes B, G, R, X) into "NM24" (bytes B, G, R) and into "NM30" (each channel
// widened to 10 bits by repeating its top two bits below it, bits 30 and 31 zero). Both paths
// give the same bytes; the AVX2 form is the only vector form.
void xrgbRowToRgb24(const std::uint8_t* source, std::uint8_t* out, std::int32_t count);
void xrgbRowToRgb30(const std::uint8_t* source, std::uint8_t* out, std::int32_t count);

// The nearest-sample row of the scaled copy for 4-byte pixels: out pixel i is pixel columns[i]
// of `row`. Every column must lie inside the row; only the pixels named are read.
void samplePixels32(const std::uint8_t* row, const std::int32_t* columns, std::uint8_t* out,
                    std::int32_t count);

// Forward transform: "NM24" and 32-bit pixels at 8-bit precision, "NM30" at 10-bit precision.
void rgb24RowToRct(const std::uint8_t* source, const RctPlaneRows& planes, std::int32_t count);
void xrgbRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count);
void xbgrRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count);
void rgb30RowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count);
// Inverse transform into "NM30", each channel clamped to 0 to 1023, bits 30 and 31 zero.
void rctRowToRgb30(const ConstRctPlaneRows& planes, std::uint32_t* destination, std::int32_t count);

// YUV straight into the transform (not the transform of clamped RGB); both pixels of a chroma
// pair share the two difference samples. Pointers as for yuv420RowTo565.
void yuv420RowToRct(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                    std::int32_t startColumn, const RctPlaneRows& planes, std::int32_t count);
// Unlike the other 4:2:2 kernels, source points at the start of the first pixel's group
// (byte 4 × (startColumn / 2) of the row); for an odd start column the first pixel is its Y1.
void yuyvRowToRct(const std::uint8_t* source, std::int32_t startColumn, const RctPlaneRows& planes,
                  std::int32_t count);

// Detects the processor's features and fills the vector constants. Runs during the library's
// static initialisation; calling it again changes nothing.
void initPixelKernelConstants();

} // namespace vx::sys::pixel
