#pragma once
// The states of a named-pipe connection.

#include <cstdint>
#include <string>

namespace vx::sys::PipeState {

enum Enum : std::uint32_t {
    NotCreated = 0,
    NotConnected = 1,
    Listening = 2,
    Connected = 3,
    Disconnected = 4,
};

// The text logs use: "NotCreated" ... "Disconnected", the number for any other value.
std::string name(Enum state);

} // namespace vx::sys::PipeState
