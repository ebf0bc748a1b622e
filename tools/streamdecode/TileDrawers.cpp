#include "tools/streamdecode/TileDrawers.h"

#include "os/ProcessUsage.h"

#include <algorithm>
#include <array>

namespace vx::nazo::vx3::encoder::test {

namespace tile_drawers {

constexpr int TileWidth = 64;
constexpr int TileHeight = 16;
// Tiles queued and not drawn before next() waits: a few frames' worth of a busy screen's changes
// at 1920x1080, a fraction of a 3840x2160 frame (a tile holds kilobytes).
constexpr std::size_t MostQueued = 1024;

} // namespace tile_drawers

struct TileDrawers::Node {
    QueuedTile tile;
    int waiting = 0; // tiles queued before it over its cells, not yet drawn
    // The tiles queued next over each of its cells; a tile touches at most 2 x 2 cells.
    std::array<Node*, 4> followers{};
    int followerCount = 0;
    std::array<std::size_t, 4> cells{};
    int cellCount = 0;
};

TileDrawers::TileDrawers(int threads, std::function<void(QueuedTile&)> draw)
    : draw_(std::move(draw)) {
    threads_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

TileDrawers::~TileDrawers() {
    finish();
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void TileDrawers::resize(int width, int height) {
    std::lock_guard guard(lock_);
    gridWidth_ = (width + tile_drawers::TileWidth - 1) / tile_drawers::TileWidth;
    gridHeight_ = (height + tile_drawers::TileHeight - 1) / tile_drawers::TileHeight;
    lastOver_.assign(static_cast<std::size_t>(gridWidth_) * gridHeight_, nullptr);
}

QueuedTile& TileDrawers::next() {
    std::unique_lock guard(lock_);
    while (queued_ >= tile_drawers::MostQueued) {
        if (readyTiles_.empty())
            settled_.wait(guard);
        else
            drawOne(guard);
    }
    if (spare_.empty()) {
        nodes_.push_back(std::make_unique<Node>());
        spare_.push_back(nodes_.back().get());
    }
    filling_ = spare_.back();
    spare_.pop_back();
    return filling_->tile;
}

void TileDrawers::queue() {
    Node* node = filling_;
    filling_ = nullptr;
    node->waiting = 0;
    node->followerCount = 0;
    node->cellCount = 0;
    const int x = node->tile.tile.x;
    const int y = node->tile.tile.y;
    bool ready = false;
    {
        std::lock_guard guard(lock_);
        // A tile wholly past the picture's edge draws nothing and waits for nothing.
        const int lastColumn =
            std::min((x + tile_drawers::TileWidth - 1) / tile_drawers::TileWidth, gridWidth_ - 1);
        const int lastRow = std::min((y + tile_drawers::TileHeight - 1) / tile_drawers::TileHeight,
                                     gridHeight_ - 1);
        for (int row = y / tile_drawers::TileHeight; row <= lastRow; ++row) {
            for (int column = x / tile_drawers::TileWidth; column <= lastColumn; ++column) {
                const std::size_t cell = static_cast<std::size_t>(row) * gridWidth_ + column;
                Node*& last = lastOver_[cell];
                if (last) {
                    last->followers[static_cast<std::size_t>(last->followerCount++)] = node;
                    ++node->waiting;
                }
                last = node;
                node->cells[static_cast<std::size_t>(node->cellCount++)] = cell;
            }
        }
        ++queued_;
        if (node->waiting == 0) {
            readyTiles_.push_back(node);
            ready = true;
        }
    }
    if (ready)
        ready_.notify_one();
}

void TileDrawers::finish() {
    std::unique_lock guard(lock_);
    while (queued_ > 0) {
        if (readyTiles_.empty())
            settled_.wait(guard);
        else
            drawOne(guard);
    }
}

std::chrono::nanoseconds TileDrawers::work() {
    std::lock_guard guard(lock_);
    return spent_;
}

int TileDrawers::drawn(Node* node) {
    for (int i = 0; i < node->cellCount; ++i) {
        Node*& last = lastOver_[node->cells[static_cast<std::size_t>(i)]];
        if (last == node)
            last = nullptr;
    }
    int woken = 0;
    for (int i = 0; i < node->followerCount; ++i) {
        Node* follower = node->followers[static_cast<std::size_t>(i)];
        if (--follower->waiting == 0) {
            readyTiles_.push_back(follower);
            ++woken;
        }
    }
    spare_.push_back(node);
    --queued_;
    settled_.notify_one();
    return woken;
}

void TileDrawers::drawOne(std::unique_lock<std::mutex>& guard) {
    Node* node = readyTiles_.front();
    readyTiles_.pop_front();
    guard.unlock();
    draw_(node->tile);
    guard.lock();
    // The caller goes back to its own work: the threads draw what became ready.
    for (int woken = drawn(node); woken > 0; --woken)
        ready_.notify_one();
}

void TileDrawers::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        ready_.wait(guard, [this] { return stopping_ || !readyTiles_.empty(); });
        if (readyTiles_.empty())
            return;
        // Timed from waking to running out of ready tiles, not per tile: the clock is a call
        // into the kernel.
        guard.unlock();
        os::ProcessTimes before = os::currentThreadTimes();
        guard.lock();
        while (!readyTiles_.empty()) {
            Node* node = readyTiles_.front();
            readyTiles_.pop_front();
            guard.unlock();
            draw_(node->tile);
            guard.lock();
            // Counted before the tile is, so that finish() sees the whole of the time.
            if (readyTiles_.empty()) {
                const os::ProcessTimes now = os::currentThreadTimes();
                spent_ += os::processorTimeBetween(before, now);
                before = now;
            }
            // One of the tiles that became ready is this thread's next.
            for (int woken = drawn(node); woken > 1; --woken)
                ready_.notify_one();
        }
    }
}

} // namespace vx::nazo::vx3::encoder::test
