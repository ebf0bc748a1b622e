// Fixed-width hexadecimal text is written into every log line and identity; it must not cost
// more than the C library's formatting of the same number.
#include "core/sys/text/HexText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

void HexOfU32_ours(benchmark::State& state) {
    std::uint32_t value = 0x12345678;
    for (auto _ : state) {
        std::string text = vx::sys::U32ToHexString(value++);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(HexOfU32_ours)->Name("HexOfU32/ours");

void HexOfU32_reference(benchmark::State& state) {
    std::uint32_t value = 0x12345678;
    for (auto _ : state) {
        char buffer[9];
        std::snprintf(buffer, sizeof buffer, "%08X", value++);
        std::string text(buffer, 8);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(HexOfU32_reference)->Name("HexOfU32/reference");

} // namespace
