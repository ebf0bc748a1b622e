#pragma once
// I2C (DDC) access to the monitor attached to a first-generation or network display device.

#include <cstdint>
#include <vector>

namespace vx::nazo {

class IDeviceI2c {
public:
    virtual ~IDeviceI2c() = default;
    // Reads buffer.size() bytes from the bus address; true on success.
    virtual bool readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) = 0;
    // Writes the buffer's bytes to the bus address; true on success.
    virtual bool writeI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) = 0;
};

} // namespace vx::nazo
