#include "tools/streamdecode/DecodedFrameStore.h"

#include "tools/streamdecode/TileDrawers.h"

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
constexpr int classOf(int position) {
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

namespace frame_store {

void put(Picture& picture, int x, int y, int r, int g, int b) {
    // A tile at the right or bottom edge covers more than the picture; the rest is not shown.
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return;
    const std::size_t i = (static_cast<std::size_t>(y) * picture.width + x) * 3;
    picture.rgb[i] = static_cast<std::uint8_t>(clampByte(r));
    picture.rgb[i + 1] = static_cast<std::uint8_t>(clampByte(g));
    picture.rgb[i + 2] = static_cast<std::uint8_t>(clampByte(b));
}

constexpr std::array<int, 64> Classes = [] {
    std::array<int, 64> classes{};
    for (int p = 0; p < 64; ++p)
        classes[p] = classOf(p);
    return classes;
}();

// Writes only the tile's own pixels, and reads nothing that the stream may change: tiles that
// do not overlap can be drawn at the same time.
void drawTile(const QueuedTile& queued, Picture& picture) {
    const DecodedTile& tile = queued.tile;
    for (int b = 0; b < 16; ++b) {
        const int left = tile.x + 8 * (b % 8);
        const int top = tile.y + 8 * (b / 8);
        // A tile at the right or bottom edge covers more than the picture; the rest is not shown.
        const int firstColumn = std::max(0, -left);
        const int endColumn = std::min(8, picture.width - left);
        const int firstRow = std::max(0, -top);
        const int endRow = std::min(8, picture.height - top);
        if (firstColumn >= endColumn || firstRow >= endRow)
            continue;
        std::array<int, 64> planes[3];
        for (int k = 0; k < 3; ++k) {
            const DecodedPlane& plane = tile.planes[b][k];
            const auto& steps = queued.steps[b][k];
            // The decoder leaves every coefficient past the last one sent zero.
            const int last = 63 - plane.trailingZeros;
            std::array<int, 64> coefficients{};
            for (int p = 0; p <= last; ++p)
                coefficients[p] = plane.coefficients[p] * steps[Classes[p]];
            planes[k] = inversePyramid(coefficients);
        }
        for (int row = firstRow; row < endRow; ++row) {
            std::uint8_t* out = &picture.rgb[(static_cast<std::size_t>(top + row) * picture.width +
                                              left + firstColumn) *
                                             3];
            for (int s = 8 * row + firstColumn; s < 8 * row + endColumn; ++s, out += 3) {
                // Y = (R + 2G + B) >> 2 with R - G and B - G: G = Y - floor((R - G + B - G) / 4).
                const int y = planes[0][s];
                const int u = planes[1][s];
                const int v = planes[2][s];
                const int sum = u + v;
                const int g = y - (sum >= 0 ? sum / 4 : -((-sum + 3) / 4));
                out[0] = static_cast<std::uint8_t>(clampByte(u + g));
                out[1] = static_cast<std::uint8_t>(clampByte(g));
                out[2] = static_cast<std::uint8_t>(clampByte(v + g));
            }
        }
    }
}

// Blocks of the stream that can change the table slots (a stored block may carry a selection).
bool changesTableSlots(const std::vector<std::uint8_t>& block) {
    return block.size() >= 3 && (block[2] == 0x0A || block[2] == 0x80);
}

// The largest block the stream carries.
constexpr std::size_t LargestBlock = 3940;
// A coded tile's length field, opcode and fixed header.
constexpr std::size_t TileHeader = 2 + 14;

} // namespace frame_store

DecodedFrameStore::DecodedFrameStore(int drawingThreads) {
    if (drawingThreads > 0) {
        drawers_ = std::make_unique<TileDrawers>(drawingThreads, [this](QueuedTile& queued) {
            if (!queued.decoder || decodeQueued(queued))
                frame_store::drawTile(queued, picture_);
        });
    }
}

// The drawing threads use the store's members declared after them.
DecodedFrameStore::~DecodedFrameStore() {
    finishDrawing();
}

void DecodedFrameStore::apply(const std::vector<std::uint8_t>& block) {
    if (drawers_ && block.size() >= 3 && block[2] == 0x01 && queueBlock(block))
        return;
    if (frame_store::changesTableSlots(block))
        slots_.reset();
    const std::size_t boundaries = stream_.pages.size() + stream_.presents.size();
    try {
        stream_.apply(block);
    } catch (const DecodeError&) {
        // A tile refused by the stream is not drawn later either.
        stream_.tiles.clear();
        throw;
    }
    resize();
    // What is drawn is dropped: a head's stream runs for as long as the adapter is plugged in.
    std::vector<DecodedTile> tiles;
    tiles.swap(stream_.tiles);
    for (DecodedTile& tile : tiles)
        queue(std::move(tile));
    if (!stream_.rawRects.empty()) {
        finishDrawing();
        for (const DecodedRawRect& rect : stream_.rawRects)
            drawRect(rect);
        rectsDrawn_ += stream_.rawRects.size();
        stream_.rawRects.clear();
    }
    stream_.tileCommands.clear();
    // The frame is read between frames: it is complete at its boundary.
    if (stream_.pages.size() + stream_.presents.size() != boundaries)
        finishDrawing();
}

std::chrono::nanoseconds DecodedFrameStore::drawingWork() const {
    return drawers_ ? drawers_->work() : std::chrono::nanoseconds(0);
}

void DecodedFrameStore::resize() {
    if (!stream_.configuration)
        return;
    const int width = stream_.configuration->width;
    const int height = stream_.configuration->height;
    if (width == picture_.width && height == picture_.height)
        return;
    finishDrawing();
    picture_.width = width;
    picture_.height = height;
    picture_.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    if (drawers_)
        drawers_->resize(width, height);
}

std::string DecodedFrameStore::lastRefusal() const {
    std::lock_guard guard(refusalLock_);
    return lastRefusal_;
}

bool DecodedFrameStore::queueBlock(const std::vector<std::uint8_t>& block) {
    // The framing as the stream reads it: what is wrong there the stream refuses as it would.
    if (block.size() < frame_store::TileHeader || block.size() > frame_store::LargestBlock ||
        static_cast<std::size_t>(block[0] | block[1] << 8) + 2 != block.size() ||
        !stream_.configuration)
        return false;
    std::shared_ptr<const CodedTileDecoder> decoder = stream_.tileDecoder();
    if (!slots_)
        slots_ = std::make_shared<const TableSlots>(stream_.slots);
    ++tilesDrawn_;
    QueuedTile& queued = drawers_->next();
    queued.tile.x = static_cast<std::uint16_t>(block[4] | block[5] << 8);
    queued.tile.y = static_cast<std::uint16_t>(block[6] | block[7] << 8);
    queued.block = block;
    queued.decoder = std::move(decoder);
    queued.slots = slots_;
    drawers_->queue();
    return true;
}

bool DecodedFrameStore::decodeQueued(QueuedTile& queued) const {
    try {
        queued.tile = queued.decoder->decodeBlock(queued.block);
        for (int b = 0; b < 16; ++b) {
            const auto slot = queued.slots->find(queued.tile.tableSlots[b]);
            if (slot == queued.slots->end())
                throw DecodeError("block uses an empty table slot");
            for (int k = 0; k < 3; ++k)
                queued.steps[b][k] = frame_store::classSteps(slot->second[k]);
        }
        return true;
    } catch (const DecodeError& error) {
        std::lock_guard guard(refusalLock_);
        lastRefusal_ = error.what();
        ++tilesRefused_;
        return false;
    }
}

void DecodedFrameStore::queue(DecodedTile&& tile) {
    if (!stream_.configuration)
        throw DecodeError("coded tile before the configuration");
    const std::array<std::array<std::uint16_t, 12>, 3>* slots[16];
    for (int b = 0; b < 16; ++b) {
        const auto slot = stream_.slots.find(tile.tableSlots[b]);
        if (slot == stream_.slots.end())
            throw DecodeError("block uses an empty table slot");
        slots[b] = &slot->second;
    }
    ++tilesDrawn_;
    // Filled in place: a tile is kilobytes.
    QueuedTile& queued = drawers_ ? drawers_->next() : serialTile_;
    for (int b = 0; b < 16; ++b) {
        for (int k = 0; k < 3; ++k)
            queued.steps[b][k] = frame_store::classSteps((*slots[b])[k]);
    }
    queued.tile = std::move(tile);
    // Decoded already: the drawing thread only draws it.
    queued.decoder.reset();
    queued.slots.reset();
    if (drawers_)
        drawers_->queue();
    else
        frame_store::drawTile(queued, picture_);
}

void DecodedFrameStore::finishDrawing() const {
    if (drawers_)
        drawers_->finish();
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
            frame_store::put(picture_, rect.x + column, rect.y + row, rect.pixels[i + 2],
                             rect.pixels[i + 1], rect.pixels[i]);
        }
    }
}

} // namespace vx::nazo::vx3::encoder::test
