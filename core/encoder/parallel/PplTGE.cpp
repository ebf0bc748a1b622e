/*
 * Splits each tile group into rows, has the wrapped row coder code them on a task pool and writes
 * the result from the calling thread. encodeGroup refreshes the settings, sizes rowBlocks_ and
 * hands row indices to parallelFor, whose tasks run codeRow. Each task codes into a borrowed slot,
 * then moves the slot's blocks into its own element of rowBlocks_. The elements are replayed into
 * output_ after the last parallelFor, so no task touches the stream.
 */
#include "core/encoder/parallel/PplTGE.h"

#include "core/encoder/blocks/BlockSink.h"
#include "core/encoder/tiles/TileEncoderFactory.h"
#include "core/sys/errors/Failure.h"

#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

// A tile covers 16 lines whatever the grid step; on a smaller step neighbouring rows overlap.
constexpr std::int32_t rowLines = 16;

} // namespace

// arbiter_ is declared before gatherer_ and so is destroyed after it, which keeps the lambda's use
// of arbiter_ valid for the gatherer's whole life.
PplTGE::PplTGE(std::unique_ptr<RowTileGroupEncoder> inner, const TileEncoderFactory& tiles,
               std::shared_ptr<IEncoderConfiguration> configuration, TaskPoolFactory pools)
    : Identity("PplTGE", {}, nullptr), Logged("PplTGE"), inner_(std::move(inner)), arbiter_(tiles),
      output_(tiles.createSink(1)),
      gatherer_(std::make_unique<encoderstats::StatsGatherer>(
          encoderstats::encoderTestWriter(), std::make_unique<sys::EncoderTestMemoryUsage>(),
          std::make_unique<sys::EncoderTestCpuUsage>(), [this] { return arbiter_.stats(); })),
      configuration_(std::move(configuration)), pools_(std::move(pools)) {
    setConcurrency(configuration_ ? configuration_->numBoosters() : 2);
}

PplTGE::~PplTGE() = default;

void PplTGE::setConcurrency(int requested) {
    const int n = requested >= 1 ? requested : 2;
    // The null test lets a call with an unchanged count try again after a failed start, which
    // leaves scheduler_ empty and concurrency_ at its old value.
    if (n == concurrency_ && scheduler_ != nullptr)
        return;
    try {
        // The old pool goes first: its threads are not needed while the new one starts.
        scheduler_.reset();
        scheduler_ = pools_(n);
        if (scheduler_ == nullptr)
            throw std::runtime_error("no task pool");
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Error) << "task pool of " << n << " threads: " << error.what();
        throw sys::Failure("PPL Failure. Unable to create or release Scheduler.");
    }
    VX_LOG(sys::Logger::Info) << "concurrency " << n << " (was " << concurrency_ << ")";
    concurrency_ = n;
}

void PplTGE::selectChannel(int channel) {
    arbiter_.selectChannel(channel);
    inner_->selectChannel(channel);
}

void PplTGE::encode(const std::vector<TileGroup>& groups, TileSize tile) {
    for (const TileGroup& group : groups)
        encodeGroup(group, tile);
}

void PplTGE::encodeGroup(const TileGroup& group, TileSize tile) {
    if (configuration_) {
        configuration_->update();
        setConcurrency(configuration_->numBoosters());
        if (!configuration_->performanceBoost())
            VX_LOG(sys::Logger::Info) << "performance boost is off; this encoder stays parallel";
    }
    if (scheduler_ == nullptr)
        throw sys::Failure("PPL Failure. Unable to create or release Scheduler.");
    // The step divides the group's height below, so zero must not get past here.
    if (tile.height < 1)
        throw std::invalid_argument("_Step");
    gatherer_->groupStarted(group, tile, nullptr);
    // Rounded up, so a partial last row is coded too: 40 lines at a step of 16 give (40 + 15) / 16
    // = 3 rows.
    const std::size_t rows =
        group.rect.height <= 0
            ? 0
            : static_cast<std::size_t>((group.rect.height + tile.height - 1) / tile.height);
    // Grown before the tasks start, because they index the vector without a lock and it must not
    // reallocate under them.
    if (rowBlocks_.size() < rows)
        rowBlocks_.resize(rows);
    for (std::size_t i = 0; i < rows; ++i)
        rowBlocks_[i].clear();
    try {
        if (rows == 1) {
            codeRow(group, tile, 0);
        } else if (rows > 1) {
            // Rows of a smaller step overlap their neighbours: every other row at a time then,
            // so that no two tasks touch the same lines.
            const std::size_t stride = tile.height < rowLines ? 2 : 1;
            for (std::size_t phase = 0; phase < stride; ++phase) {
                // With 5 rows at a step of 8, phase 0 has (5 - 0 + 1) / 2 = 3 rows (0, 2, 4) and
                // phase 1 has (5 - 1 + 1) / 2 = 2 rows (1, 3).
                const std::size_t count = (rows - phase + stride - 1) / stride;
                // Rounded up, so that the chunks are no more than the threads: one chunk left
                // over would be coded after the others and double the group's time.
                const auto threads = static_cast<std::size_t>(concurrency_);
                // 17 rows on 4 threads give (17 + 3) / 4 = 5, so chunks of 5, 5, 5 and 2; rounding
                // down to 4 would leave a fifth chunk.
                const std::size_t chunk = (count + threads - 1) / threads;
                scheduler_->parallelFor(count, chunk, [&](std::size_t first, std::size_t last) {
                    for (std::size_t j = first; j < last; ++j)
                        codeRow(group, tile, phase + j * stride);
                });
            }
        }
    } catch (...) {
        for (std::size_t i = 0; i < rows; ++i)
            rowBlocks_[i].clear();
        gatherer_->groupEnded();
        throw;
    }
    for (std::size_t i = 0; i < rows; ++i)
        if (!RecordingBlockSink::replay(rowBlocks_[i], *output_))
            VX_LOG(sys::Logger::Warn) << "a block of row " << i << " was not sent";
    gatherer_->groupEnded();
}

void PplTGE::codeRow(const TileGroup& group, TileSize tile, std::size_t row) {
    EncoderSlot& slot = arbiter_.acquire();
    try {
        TileGroup part;
        part.rect = {group.rect.x, group.rect.y + static_cast<std::int32_t>(row) * tile.height,
                     group.rect.width, rowLines};
        part.sources = group.sources;
        inner_->encodeRow(part, {tile.width, rowLines}, *slot.encoder, *slot.slotGatherer);
        slot.blocks->takeInto(rowBlocks_[row]);
    } catch (...) {
        // The slot goes back empty, or its next borrower would add its row to the blocks of this
        // failed one.
        slot.blocks->clear();
        arbiter_.release(slot);
        throw;
    }
    arbiter_.release(slot);
}

} // namespace vx::nazo::vx3::encoder
