#pragma once
// The step loop of the vector kernels whose conversion chain is longer than their throughput.

#include <cstdint>

namespace vx::sys::pixel {

// Steps of `step` pixels, each one's conversion issued before the stores of the one before: a
// step's chain from its loads to its stores is longer than the step's throughput, and in program
// order the next step's loads, multiplies and packing would wait behind the stores and fill the
// scheduler. Interleaved this way the stores' operands are ready when they are issued while the
// next step's loads are under way (a tenth faster on the processors at hand). Returns the pixels
// converted, a multiple of `step`.
template <std::int32_t step, class Convert, class Store>
[[gnu::always_inline]] inline std::int32_t overlappedSteps(std::int32_t count, Convert convert,
                                                           Store store) {
    if (count < step)
        return 0;
    auto current = convert(0);
    std::int32_t i = 0;
    for (; count - i >= 2 * step; i += step) {
        const auto next = convert(i + step);
        store(current, i);
        current = next;
    }
    store(current, i);
    return i + step;
}

} // namespace vx::sys::pixel
