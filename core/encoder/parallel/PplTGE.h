#pragma once
// Wraps a row coder and codes each tile group's rows of 16 lines side by side on a private task
// pool. Every row task borrows one of 15 encoder slots; its blocks are kept in the slot and
// written by the calling thread in row order once the group is done, so the stream's writers
// have one producer and the stream is the same for any number of threads.

#include "core/encoder/groups/TileGroupEncoder.h"
#include "core/encoder/parallel/EncoderConfiguration.h"
#include "core/encoder/parallel/PplResourceArbiter.h"
#include "core/sys/logger/Logged.h"
#include "os/TaskPool.h"

#include <functional>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

class BlockSink;
class TileEncoderFactory;

using TaskPoolFactory = std::function<std::unique_ptr<os::TaskPool>(int)>;

class PplTGE final : public TileGroupEncoder, public sys::Logger::Logged {
public:
    // The factory is used only here. Without a configuration the concurrency is 2. Throws
    // sys::Failure "PPL Failure. Unable to create or release Scheduler." when the pool cannot be
    // made.
    PplTGE(std::unique_ptr<RowTileGroupEncoder> inner, const TileEncoderFactory& tiles,
           std::shared_ptr<IEncoderConfiguration> configuration,
           TaskPoolFactory pools = os::createTaskPool);
    ~PplTGE() override;

    void setPacking(int format) override { inner_->setPacking(format); }
    void setSize(std::int32_t width, std::int32_t height) override {
        inner_->setSize(width, height);
    }
    void fill(const sys::geometry::RectL& rect, std::uint32_t colour) override {
        inner_->fill(rect, colour);
    }
    void selectChannel(int channel) override;
    // Before each group the configuration is brought up to date and a changed "NumBoosters"
    // replaces the pool. A row's exception cancels the group's remaining rows, drops the
    // group's blocks and leaves encode.
    void encode(const std::vector<TileGroup>& groups, TileSize tile) override;
    bool isParallel() const override { return true; }

    encoderstats::EncoderStats stats() { return arbiter_.stats(); }

private:
    // The tests' view of its state.
    friend struct PplTGETestAccess;

    void setConcurrency(int requested);
    void encodeGroup(const TileGroup& group, TileSize tile);
    void codeRow(const TileGroup& group, TileSize tile, std::size_t row);

    std::unique_ptr<RowTileGroupEncoder> inner_;
    PplResourceArbiter arbiter_;
    std::unique_ptr<BlockSink> output_;
    std::unique_ptr<encoderstats::StatsGatherer> gatherer_;
    std::shared_ptr<IEncoderConfiguration> configuration_;
    TaskPoolFactory pools_;
    std::unique_ptr<os::TaskPool> scheduler_;
    int concurrency_ = -1;
    // The blocks of each row of the group being coded, each written by one task.
    std::vector<std::vector<std::uint8_t>> rowBlocks_;
};

} // namespace vx::nazo::vx3::encoder
