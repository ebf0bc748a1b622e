#pragma once
// The on, off or error state of a source or viewer. The error code is non-zero exactly in the
// error state.

#include <cstdint>
#include <ostream>
#include <string>

namespace vx::dez {

struct State {
    static constexpr std::int32_t StateOn = 0;
    static constexpr std::int32_t StateOff = 1;
    static constexpr std::int32_t StateError = 2;

    // {StateOn, 0}.
    State() = default;
    // Values that disagree (an error code outside the error state, the error state without a
    // code) are reported as an assertion failure and kept as given.
    State(std::int32_t state, std::int32_t error);

    std::int32_t state = StateOn;
    std::int32_t error = 0;

    friend bool operator==(const State&, const State&) = default;
};

// "StateOn", "StateOff", "StateError err:" and the code in hexadecimal; another state value as
// "Unknown Enumerator Value (n)".
std::ostream& printViewerState(std::ostream& stream, const State& state);
std::string stateText(const State& state);

} // namespace vx::dez
