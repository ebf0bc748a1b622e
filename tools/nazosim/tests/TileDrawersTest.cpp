// The one order the head's drawing threads keep, seen with a drawing that the test holds: a tile
// over pixels of a tile still being drawn waits for it, and a tile elsewhere does not.
#include "tools/streamdecode/TileDrawers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vx::nazosim {
namespace {

using nazo::vx3::encoder::test::QueuedTile;
using nazo::vx3::encoder::test::TileDrawers;

TEST(TileDrawers, ATileWaitsForTheTilesBeforeItOverItsPixelsAlone) {
    struct Placed {
        int x, y;
    };
    // Tile 0 is held until the others elsewhere are drawn; 1 is over the same pixels, 2 over
    // part of them across four cells, 3 elsewhere and 4 over 3.
    const std::vector<Placed> tiles = {{0, 0}, {0, 0}, {40, 8}, {128, 32}, {128, 32}};
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::vector<int> order; // as each tile's drawing ends
    TileDrawers drawers(3, [&](QueuedTile& queued) {
        std::unique_lock guard(lock);
        const int id = queued.block.front();
        if (id == 0)
            changed.wait(guard, [&] { return released; });
        order.push_back(id);
        changed.notify_all();
    });
    drawers.resize(256, 64);
    for (std::size_t id = 0; id < tiles.size(); ++id) {
        QueuedTile& queued = drawers.next();
        queued.tile.x = static_cast<std::uint16_t>(tiles[id].x);
        queued.tile.y = static_cast<std::uint16_t>(tiles[id].y);
        queued.block = {static_cast<std::uint8_t>(id)};
        drawers.queue();
    }
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return std::count(order.begin(), order.end(), 4) == 1; });
        EXPECT_EQ(order, (std::vector<int>{3, 4}));
        released = true;
    }
    changed.notify_all();
    drawers.finish();
    EXPECT_EQ(order, (std::vector<int>{3, 4, 0, 1, 2}));
}

} // namespace
} // namespace vx::nazosim
