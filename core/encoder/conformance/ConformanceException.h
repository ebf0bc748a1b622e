#pragma once
// A frame that the adapter could not take as it stands (too many qualities, no room in the frame
// store, a frame table longer than its reserved room). The device window treats the frame as
// failed and rolls it back.

#include <stdexcept>

namespace vx::nazo::vx3::codec {

class ConformanceException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vx::nazo::vx3::codec
