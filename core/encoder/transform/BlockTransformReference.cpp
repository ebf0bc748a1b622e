// The plain block transform: the definition that the vector kernels are held to.
#include "core/encoder/transform/BlockTransformKernels.h"

namespace vx::nazo::vx3::encoder {

namespace {

// Going through uint16_t keeps the low 16 bits, so a sum worked out in int folds as a 16-bit
// vector lane does: 40000 becomes -25536.
std::int16_t wrap(int value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Level 1 takes the 2 x 2 cells, level 2 the 2 x 2 cell sums of each quadrant, level 3 the four
// quadrant sums; each level gives a sum and the horizontal, vertical and diagonal differences.
void pyramid(const std::int16_t* samples, int stride, std::int16_t* out, bool reduced) {
    auto at = [&](int row, int column) { return samples[row * stride + column]; };
    std::int16_t cellSum[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The four samples are widened to int, so the sums below cannot overflow before wrap
            // folds them.
            const int tl = at(2 * i, 2 * j), tr = at(2 * i, 2 * j + 1);
            const int bl = at(2 * i + 1, 2 * j), br = at(2 * i + 1, 2 * j + 1);
            // Within each level the values go in quadrant order, the quadrants' first cells first.
            const int k = 8 * (i % 2) + 4 * (j % 2) + 2 * (i / 2) + j / 2;
            // The cell in row 1, column 2 has k = 8 + 0 + 0 + 1 = 9, so its differences land in
            // out[25], out[41] and out[57]. The sum keeps its grid position, because level 2 looks
            // cells up by row and column.
            cellSum[i][j] = wrap(tl + tr + bl + br);
            out[16 + k] = wrap(tl - tr + bl - br);
            out[32 + k] = wrap(tl + tr - bl - br);
            out[48 + k] = wrap(tl - tr - bl + br);
        }
    }
    std::int16_t quadrantSum[4];
    for (int q = 0; q < 4; ++q) {
        // The top-left cell of quadrant q: q = 1 gives row 0, column 2, and q = 2 gives row 2,
        // column 0.
        const int i = 2 * (q / 2), j = 2 * (q % 2);
        const int a = cellSum[i][j], b = cellSum[i][j + 1];
        const int c = cellSum[i + 1][j], d = cellSum[i + 1][j + 1];
        quadrantSum[q] = wrap(a + b + c + d);
        out[4 + q] = wrap(a - b + c - d);
        out[8 + q] = wrap(a + b - c - d);
        out[12 + q] = wrap(a - b - c + d);
    }
    int s[4];
    // The division works on the sum after wrapping and rounds toward zero: -7 / 4 is -1, where an
    // arithmetic shift would give -2.
    for (int q = 0; q < 4; ++q)
        s[q] = reduced ? quadrantSum[q] / 4 : quadrantSum[q];
    // With quadrant sums 10, 2, 3, 1 the four outputs are 16, 10 (left less right), 8 (top less
    // bottom) and 6 (one diagonal less the other).
    out[0] = wrap(s[0] + s[1] + s[2] + s[3]);
    out[1] = wrap((s[0] + s[2]) - (s[1] + s[3]));
    out[2] = wrap((s[0] + s[1]) - (s[2] + s[3]));
    out[3] = wrap((s[0] + s[3]) - (s[1] + s[2]));
}

// Fills three packed 8 x 8 planes first, then runs the pyramid on each with a stride of 8 samples.
// Only the positions of red and blue vary, since green is byte 1 in both orders.
void rgbReference(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                  std::int16_t* plane1, std::int16_t* plane2, int redByte, int blueByte) {
    std::int16_t samples[3][64];
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const std::uint8_t* pixel = pixels + row * stride + 4 * column;
            const int r = pixel[redByte], g = pixel[1], b = pixel[blueByte];
            // R 200, G 100, B 50 give 450 >> 2 = 112, then 100 and -50. Y stays within 0 to 255
            // and the differences within -255 to 255, so even a sum of all 64 samples, at most
            // 16320, fits 16 bits.
            samples[0][8 * row + column] = static_cast<std::int16_t>((r + 2 * g + b) >> 2);
            samples[1][8 * row + column] = static_cast<std::int16_t>(r - g);
            samples[2][8 * row + column] = static_cast<std::int16_t>(b - g);
        }
    }
    pyramid(samples[0], 8, plane0, false);
    pyramid(samples[1], 8, plane1, false);
    pyramid(samples[2], 8, plane2, false);
}

} // namespace

void rgbTransformReference(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                           std::int16_t* plane1, std::int16_t* plane2) {
    rgbReference(pixels, stride, plane0, plane1, plane2, 2, 0);
}

void rgbTransformReferenceSwapped(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                                  std::int16_t* plane1, std::int16_t* plane2) {
    rgbReference(pixels, stride, plane0, plane1, plane2, 0, 2);
}

void planeTransformScalar(const std::int16_t* samples, std::int16_t* out, int stride) {
    pyramid(samples, stride, out, false);
}

// Only the step between levels 2 and 3 differs from the scalar kernel, so out[4] to out[63] are
// the same in both.
void planeTransformReduced(const std::int16_t* samples, std::int16_t* out, int stride) {
    pyramid(samples, stride, out, true);
}

} // namespace vx::nazo::vx3::encoder
