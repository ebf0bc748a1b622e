/*
 * Turns a state into its log text by using its value as the index into a table, whose order must
 * match the enumerators 0 to 4.
 */
#include "core/platform/pipe/PipeState.h"

namespace vx::sys::PipeState {

std::string name(Enum state) {
    static const char* const names[] = {"NotCreated", "NotConnected", "Listening", "Connected",
                                        "Disconnected"};
    if (state <= Disconnected)
        return names[state];
    return std::to_string(static_cast<std::uint32_t>(state));
}

} // namespace vx::sys::PipeState
