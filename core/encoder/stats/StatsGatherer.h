#pragma once
// The statistics path of the tile-group encoders. Its reporting operations do nothing in this
// system; the objects exist so that every encoder owns its probes and its writer.

#include "core/encoder/stats/ProcessUsageProbes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>

namespace vx::nazo::vx3::encoder {
struct TileGroup;
struct TileSize;
class TileSink;
} // namespace vx::nazo::vx3::encoder

namespace vx::nazo::vx3::encoderstats {

struct EncoderStats {
    std::uint64_t counters[4] = {0, 0, 0, 0};

    EncoderStats& operator+=(const EncoderStats& other) {
        for (int i = 0; i < 4; ++i)
            counters[i] += other.counters[i];
        return *this;
    }
    friend bool operator==(const EncoderStats&, const EncoderStats&) = default;
};

class EncoderTestFileWriter {
public:
    virtual ~EncoderTestFileWriter() = default;
    virtual void add(const EncoderStats& record) = 0;
    virtual std::ostream& stream() = 0;
};

// Keeps the text it is given; nobody reads it.
class NullEncoderTestTextWriter final : public EncoderTestFileWriter {
public:
    void add(const EncoderStats&) override {}
    std::ostream& stream() override { return text_; }

private:
    std::ostringstream text_;
};

// The per-slot accumulator of the parallel encoder. Touched by the task holding the slot, and
// read between groups.
class StatsAccumulator final : public EncoderTestFileWriter {
public:
    void add(const EncoderStats& record) override { total_ += record; }
    std::ostream& stream() override { return text_; }
    EncoderStats get() const { return total_; }
    void reset() { total_ = {}; }

private:
    EncoderStats total_;
    std::ostringstream text_;
};

class StatsGatherer {
public:
    StatsGatherer(std::shared_ptr<EncoderTestFileWriter> writer,
                  std::unique_ptr<sys::ProcessMemoryUsage> memory,
                  std::unique_ptr<sys::ProcessCpuUsage> cpu,
                  std::function<EncoderStats()> source = {});
    virtual ~StatsGatherer();

    virtual void groupStarted(const encoder::TileGroup&, const encoder::TileSize&,
                              encoder::TileSink*) {}
    virtual void groupEnded() {}
    virtual void blockStarted() {}
    virtual void blockEnded() {}
    virtual void tileStarted() {}
    virtual void tileEnded() {}
    virtual void report() {}

    EncoderTestFileWriter& writer() const { return *writer_; }

private:
    std::shared_ptr<EncoderTestFileWriter> writer_;
    std::unique_ptr<sys::ProcessMemoryUsage> memory_;
    std::unique_ptr<sys::ProcessCpuUsage> cpu_;
    std::function<EncoderStats()> source_;
};

// The process-wide test writer, made on first use and kept until the process ends.
std::shared_ptr<EncoderTestFileWriter> encoderTestWriter();

// Encoder-test probes and the process-wide writer: the gatherer of a tile-group encoder.
std::unique_ptr<StatsGatherer> createStatsGatherer();
// Null probes over the given writer: the gatherer of a parallel encoder's slot.
std::unique_ptr<StatsGatherer> createStatsGatherer(std::shared_ptr<EncoderTestFileWriter> writer);

} // namespace vx::nazo::vx3::encoderstats
