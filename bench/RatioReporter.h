#pragma once
// A console reporter that also prints, for every "<case>/ours" run, its speed relative to the
// "<case>/reference" run of the same case: a ratio above 1 means ours is faster. Single-thread
// runs compare processor time, runs timed by the wall clock their real time.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace vx::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Pair {
        double oursTime = 0;
        double referenceTime = 0;
    };
    std::map<std::string, Pair> pairs_;
};

} // namespace vx::bench
