#pragma once
// A display reached over DDC/CI: whole messages read into a caller's buffer and written from one.

#include <cstddef>
#include <cstdint>

namespace vx::nazo {

class IDdcCiDisplayDevice {
public:
    virtual ~IDdcCiDisplayDevice() = default;
    // Fills at most `capacity` bytes; false when nothing was read or it would not fit.
    virtual bool read(std::uint8_t* buffer, std::size_t capacity) = 0;
    virtual bool write(const std::uint8_t* data, std::size_t length) = 0;
};

} // namespace vx::nazo
