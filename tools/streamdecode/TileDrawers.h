#pragma once
// A few threads, started once and kept, that draw coded tiles as they are queued, in any order but
// one: a tile is drawn only after the tiles queued before it over the same pixels, so that every
// pixel ends as the last tile of the stream over it left it. The picture is cut into cells of a
// tile's size (64 x 16 pixels) and a tile waits for the last tile queued over each cell it
// touches; a tile on that grid touches one cell, so it waits only for a tile over its own pixels.
// The threads take the next tile as soon as they are done with one: no tile waits for a batch.

#include "tools/streamdecode/QueuedTile.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

class TileDrawers {
public:
    // `draw` is called once for each queued tile, on one of the threads or on the caller's in
    // finish(); it must not throw.
    TileDrawers(int threads, std::function<void(QueuedTile&)> draw);
    // Draws every tile queued.
    ~TileDrawers();
    TileDrawers(const TileDrawers&) = delete;
    TileDrawers& operator=(const TileDrawers&) = delete;

    // The picture's size, with no tile queued and not drawn: tiles are placed on its cells.
    void resize(int width, int height);
    // A tile to fill in and then queue(); the caller's until then. Waits while so many tiles are
    // queued and not drawn that more would hold the memory of a whole frame, drawing one itself.
    QueuedTile& next();
    // Queues the tile that next() gave.
    void queue();
    // Returns when every queued tile is drawn, with what was drawn visible. The caller draws
    // tiles that are ready itself meanwhile: on a busy machine the threads may wake late.
    void finish();
    // The processor time the threads spent drawing, complete when finish() returns.
    std::chrono::nanoseconds work();

    // next(), queue(), finish() and resize() are called by one thread at a time.

private:
    struct Node;
    void run();
    // Under the lock: the node is drawn; the tiles that waited for it alone become ready, and
    // their number is returned.
    int drawn(Node* node);
    // Under the lock, with a ready tile: draws it on the calling thread.
    void drawOne(std::unique_lock<std::mutex>& guard);

    const std::function<void(QueuedTile&)> draw_;
    std::mutex lock_;
    std::condition_variable ready_;   // a tile is ready, or the threads stop
    std::condition_variable settled_; // a tile was drawn
    std::deque<Node*> readyTiles_;
    std::vector<std::unique_ptr<Node>> nodes_; // every node ever made, reused
    std::vector<Node*> spare_;
    Node* filling_ = nullptr; // the node next() gave, not yet queued
    std::size_t queued_ = 0;  // queued and not yet drawn
    int gridWidth_ = 0;
    int gridHeight_ = 0;
    std::vector<Node*> lastOver_; // per cell, the last tile queued over it and not yet drawn
    bool stopping_ = false;
    std::chrono::nanoseconds spent_{0};
    std::vector<std::thread> threads_;
};

} // namespace vx::nazo::vx3::encoder::test
