/*
 * Two factories assemble a gatherer from a writer, a memory probe and a CPU probe, all handed over
 * by move. Gatherers made without an argument share one process-wide writer, while the other
 * factory uses the writer it is given. Neither passes a source, so source_ stays an empty function
 * in both cases.
 */
#include "core/encoder/stats/StatsGatherer.h"

namespace vx::nazo::vx3::encoderstats {

// The writer must not be null: writer() dereferences it without a test.
StatsGatherer::StatsGatherer(std::shared_ptr<EncoderTestFileWriter> writer,
                             std::unique_ptr<sys::ProcessMemoryUsage> memory,
                             std::unique_ptr<sys::ProcessCpuUsage> cpu,
                             std::function<EncoderStats()> source)
    : writer_(std::move(writer)), memory_(std::move(memory)), cpu_(std::move(cpu)),
      source_(std::move(source)) {}

StatsGatherer::~StatsGatherer() = default;

std::shared_ptr<EncoderTestFileWriter> encoderTestWriter() {
    // A function-local static is made once, under the compiler's own lock.
    static const std::shared_ptr<EncoderTestFileWriter> writer =
        std::make_shared<NullEncoderTestTextWriter>();
    // The caller gets a further owner of the same writer, so dropping a gatherer never ends the
    // writer's life.
    return writer;
}

std::unique_ptr<StatsGatherer> createStatsGatherer() {
    return std::make_unique<StatsGatherer>(encoderTestWriter(),
                                           std::make_unique<sys::EncoderTestMemoryUsage>(),
                                           std::make_unique<sys::EncoderTestCpuUsage>());
}

std::unique_ptr<StatsGatherer> createStatsGatherer(std::shared_ptr<EncoderTestFileWriter> writer) {
    return std::make_unique<StatsGatherer>(std::move(writer),
                                           std::make_unique<sys::NullProcessMemoryUsage>(),
                                           std::make_unique<sys::NullProcessCpuUsage>());
}

} // namespace vx::nazo::vx3::encoderstats
