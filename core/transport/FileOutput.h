#pragma once
// Where the capture-file transport puts each packet it cuts from the bulk data. The base class
// drops everything.

#include <cstdint>

namespace vx::nazo::vx3::transport {

class FileOutput {
public:
    virtual ~FileOutput() = default;
    virtual void beginTransmission(std::uint64_t) {}
    // The packet's 16 header bytes, extra bytes and payload are all there (checked by the
    // caller against its length field).
    virtual void packet(const std::uint8_t*) {}
    virtual void endTransmission(std::uint64_t) {}
};

} // namespace vx::nazo::vx3::transport
