#include "tools/streamdecode/DecodedFrameStore.h"

#include <algorithm>
#include <string>

namespace vx::nazo::vx3::encoder::test {

namespace frame_store {

// One level of the pyramid run back: the four parts of a 2 x 2 group from its sum, its
// left-minus-right, top-minus-bottom and diagonal differences. Rounds to the nearest whole
// value, so that coarse steps do not drift downwards.
std::array<int, 4> split(int sum, int horizontal, int vertical, int diagonal) {
    const auto quarter = [](int value) { return (value >= 0 ? value + 2 : value - 1) / 4; };
    return {quarter(sum + horizontal + vertical + diagonal),
            quarter(sum - horizontal + vertical - diagonal),
            quarter(sum + horizontal - vertical - diagonal),
            quarter(sum - horizontal - vertical + diagonal)};
}

// The class of a coefficient position, 0 to 9.
int classOf(int position) {
    if (position < 4)
        return position;
    if (position < 16)
        return 4 + (position - 4) / 4;
    return 7 + (position - 16) / 16;
}

// The ten class steps of a table in wire order DC, L3h, L3v, L3d, m3, L2h, L2v, L2d, m2, L1h,
// L1v, L1d (16-bit products).
std::array<int, 10> classSteps(const std::array<std::uint16_t, 12>& table) {
    const auto product = [](int a, int b) { return static_cast<std::uint16_t>(a * b); };
    const int m3m2 = product(table[4], table[8]);
    return {product(table[0], m3m2),
            product(table[1], m3m2),
            product(table[2], m3m2),
            product(table[3], m3m2),
            product(table[5], table[8]),
            product(table[6], table[8]),
            product(table[7], table[8]),
            table[9],
            table[10],
            table[11]};
}

int clampByte(int value) {
    return std::clamp(value, 0, 255);
}

} // namespace frame_store

std::array<int, 64> inversePyramid(const std::array<int, 64>& c) {
    using frame_store::split;
    // Level 3: the four quadrant sums.
    const auto quadrants = split(c[0], c[1], c[2], c[3]);
    // Level 2: within each quadrant, its 2 x 2 cells (cell grid 4 x 4, raster order).
    std::array<int, 16> cells{};
    for (int q = 0; q < 4; ++q) {
        const auto parts = split(quadrants[q], c[4 + q], c[8 + q], c[12 + q]);
        const int row = 2 * (q / 2);
        const int column = 2 * (q % 2);
        cells[4 * row + column] = parts[0];
        cells[4 * row + column + 1] = parts[1];
        cells[4 * (row + 1) + column] = parts[2];
        cells[4 * (row + 1) + column + 1] = parts[3];
    }
    // Level 1: each cell's four samples; cell (i, j) carries its details at k.
    std::array<int, 64> samples{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const int k = 8 * (i % 2) + 4 * (j % 2) + 2 * (i / 2) + (j / 2);
            const auto parts = split(cells[4 * i + j], c[16 + k], c[32 + k], c[48 + k]);
            samples[(2 * i) * 8 + 2 * j] = parts[0];
            samples[(2 * i) * 8 + 2 * j + 1] = parts[1];
            samples[(2 * i + 1) * 8 + 2 * j] = parts[2];
            samples[(2 * i + 1) * 8 + 2 * j + 1] = parts[3];
        }
    }
    return samples;
}

void DecodedFrameStore::apply(const std::vector<std::uint8_t>& block) {
    stream_.apply(block);
    resize();
    // What is drawn is dropped: a head's stream runs for as long as the adapter is plugged in.
    for (const DecodedTile& tile : stream_.tiles)
        drawTile(tile);
    tilesDrawn_ += stream_.tiles.size();
    stream_.tiles.clear();
    for (const DecodedRawRect& rect : stream_.rawRects)
        drawRect(rect);
    rectsDrawn_ += stream_.rawRects.size();
    stream_.rawRects.clear();
    stream_.tileCommands.clear();
}

void DecodedFrameStore::resize() {
    if (!stream_.configuration)
        return;
    const int width = stream_.configuration->width;
    const int height = stream_.configuration->height;
    if (width == picture_.width && height == picture_.height)
        return;
    picture_.width = width;
    picture_.height = height;
    picture_.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
}

void DecodedFrameStore::put(int x, int y, int r, int g, int b) {
    // A tile at the right or bottom edge covers more than the picture; the rest is not shown.
    if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height)
        return;
    const std::size_t i = (static_cast<std::size_t>(y) * picture_.width + x) * 3;
    picture_.rgb[i] = static_cast<std::uint8_t>(frame_store::clampByte(r));
    picture_.rgb[i + 1] = static_cast<std::uint8_t>(frame_store::clampByte(g));
    picture_.rgb[i + 2] = static_cast<std::uint8_t>(frame_store::clampByte(b));
}

void DecodedFrameStore::drawTile(const DecodedTile& tile) {
    if (!stream_.configuration)
        throw DecodeError("coded tile before the configuration");
    for (int b = 0; b < 16; ++b) {
        const auto slot = stream_.slots.find(tile.tableSlots[b]);
        if (slot == stream_.slots.end())
            throw DecodeError("block uses an empty table slot");
        std::array<int, 64> planes[3];
        for (int k = 0; k < 3; ++k) {
            const auto steps = frame_store::classSteps(slot->second[k]);
            std::array<int, 64> coefficients{};
            for (int p = 0; p < 64; ++p)
                coefficients[p] =
                    tile.planes[b][k].coefficients[p] * steps[frame_store::classOf(p)];
            planes[k] = inversePyramid(coefficients);
        }
        const int left = tile.x + 8 * (b % 8);
        const int top = tile.y + 8 * (b / 8);
        for (int s = 0; s < 64; ++s) {
            // Y = (R + 2G + B) >> 2 with R - G and B - G: G = Y - floor((R - G + B - G) / 4).
            const int y = planes[0][s];
            const int u = planes[1][s];
            const int v = planes[2][s];
            const int sum = u + v;
            const int g = y - (sum >= 0 ? sum / 4 : -((-sum + 3) / 4));
            put(left + s % 8, top + s / 8, u + g, g, v + g);
        }
    }
}

void DecodedFrameStore::drawRect(const DecodedRawRect& rect) {
    int size = 0;
    if (rect.format == 1)
        size = 4;
    else if (rect.format == 2)
        size = 3;
    else
        throw DecodeError("raw rectangle of format " + std::to_string(rect.format) +
                          " is not drawn");
    std::size_t i = 0;
    for (int row = 0; row < rect.height; ++row) {
        for (int column = 0; column < rect.width; ++column, i += static_cast<std::size_t>(size)) {
            put(rect.x + column, rect.y + row, rect.pixels[i + 2], rect.pixels[i + 1],
                rect.pixels[i]);
        }
    }
}

} // namespace vx::nazo::vx3::encoder::test
