#include "bench/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vx::bench {

namespace {
constexpr const char* oursSuffix = "/ours";
constexpr const char* referenceSuffix = "/reference";

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // With --benchmark_repetitions the median of the repetitions stands for the case: on a
        // shared machine one repetition can be far off.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0))
            continue;
        // The run's own name, without an aggregate's "_median".
        std::string name = run.run_name.str();
        // Runs timed by the wall clock (work on several threads) carry this suffix; the others
        // are compared by processor time, which a loaded machine disturbs far less.
        const bool wallClock = endsWith(name, "/real_time");
        if (wallClock)
            name.resize(name.size() - std::strlen("/real_time"));
        // Time per iteration, in the run's own unit; both sides of a pair use the same unit.
        const double time = wallClock ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        if (endsWith(name, oursSuffix))
            pairs_[name.substr(0, name.size() - std::strlen(oursSuffix))].oursTime = time;
        else if (endsWith(name, referenceSuffix))
            pairs_[name.substr(0, name.size() - std::strlen(referenceSuffix))].referenceTime = time;
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    // scripts/bench gathers every program's ratios into one table: each is appended, one a
    // line, to the file that VX_BENCH_RATIOS names.
    const char* gathered = std::getenv("VX_BENCH_RATIOS");
    std::FILE* out = gathered != nullptr && *gathered != 0 ? std::fopen(gathered, "a") : nullptr;
    if (gathered != nullptr && *gathered != 0 && out == nullptr)
        std::fprintf(stderr, "cannot append the ratios to %s\n", gathered);
    bool header = false;
    for (const auto& [name, pair] : pairs_) {
        if (pair.oursTime <= 0 || pair.referenceTime <= 0)
            continue;
        if (!header) {
            std::printf("\nratio (reference time / our time; above 1 means ours is faster)\n");
            header = true;
        }
        std::printf("  %-60s %6.2f\n", name.c_str(), pair.referenceTime / pair.oursTime);
        if (out != nullptr)
            std::fprintf(out, "%s\t%.2f\n", name.c_str(), pair.referenceTime / pair.oursTime);
    }
    if (out != nullptr)
        std::fclose(out);
    std::fflush(stdout);
}

} // namespace vx::bench
