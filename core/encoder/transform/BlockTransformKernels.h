#pragma once
// The block transform kernels: colour transform (RGB kernels) and the three-level sum/difference
// pyramid of an 8 x 8 block. Every kernel gives exactly the coefficients of the plain reference,
// in 16-bit wrapping arithmetic. Declarations only (see VectorKernels.h for why).

#include <cstdint>

namespace vx::nazo::vx3::encoder {

// RGB kernels: `pixels` is the block's top-left pixel of four bytes, row r at pixels + r * stride.
// Standard order: byte 0 blue, 1 green, 2 red; swapped order: byte 0 red, 1 green, 2 blue; the
// fourth byte is ignored. Out: plane 0 Y = (R + 2G + B) >> 2, plane 1 R - G, plane 2 B - G, each
// transformed (64 coefficients).
using RgbTransform = void (*)(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                              std::int16_t* plane1, std::int16_t* plane2);

void rgbTransformReference(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                           std::int16_t* plane1, std::int16_t* plane2);
void rgbTransformReferenceSwapped(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                                  std::int16_t* plane1, std::int16_t* plane2);
void rgbTransformSse2(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                      std::int16_t* plane1, std::int16_t* plane2);
void rgbTransformSse2Swapped(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                             std::int16_t* plane1, std::int16_t* plane2);
void rgbTransformAvx2(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                      std::int16_t* plane1, std::int16_t* plane2);
void rgbTransformAvx2Swapped(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                             std::int16_t* plane1, std::int16_t* plane2);

// Plane kernels: `samples` is the block's top-left sample, row r at samples + r * stride.
// The vector kernels accept any alignment.
void planeTransformScalar(const std::int16_t* samples, std::int16_t* out, int stride);
void planeTransformSse2(const std::int16_t* samples, std::int16_t* out, int stride);
void planeTransformAvx2(const std::int16_t* samples, std::int16_t* out, int stride);
// The reduced third pass: quadrant sums divided by 4 (toward zero) before level 3.
void planeTransformReduced(const std::int16_t* samples, std::int16_t* out, int stride);

} // namespace vx::nazo::vx3::encoder
