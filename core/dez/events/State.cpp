/*
 * Checks that a state and its error code agree when they are given together, and writes states as
 * text.
 */
#include "core/dez/events/State.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/text/StringUtils.h"

#include <sstream>

namespace vx::dez {

State::State(std::int32_t stateValue, std::int32_t errorCode)
    : state(stateValue), error(errorCode) {
    // For a valid pair both sides are equal. {StateOn, 5} compares false with true and is
    // reported.
    if ((state == StateError) != (error != 0))
        VX_ASSERT_FAILED("(state == StateError) == (error != 0)");
}

std::ostream& printViewerState(std::ostream& stream, const State& state) {
    static const char* const names[] = {"StateOn", "StateOff", "StateError"};
    sys::writeSignedEnum(stream, 3, names, state.state);
    // Going back to std::dec keeps the hexadecimal base out of the caller's later numbers. Error
    // 26 prints as "StateError err:1a".
    if (state.state == State::StateError)
        stream << " err:" << std::hex << state.error << std::dec;
    return stream;
}

std::string stateText(const State& state) {
    std::ostringstream stream;
    printViewerState(stream, state);
    return stream.str();
}

} // namespace vx::dez
