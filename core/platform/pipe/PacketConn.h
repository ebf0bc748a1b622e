#pragma once
// A connection that carries whole packets: a packet sent is received whole, as one packet.

#include "core/sys/threads/IWaitable.h"

#include <cstdint>
#include <vector>

namespace vx::sys {

class PacketConn {
public:
    // True when a packet was received into the vector, which takes its size; false when none is
    // waiting.
    virtual bool receive(std::vector<std::uint8_t>& packet) = 0;
    // True when sent; an empty packet sends nothing and answers false.
    virtual bool send(const std::vector<std::uint8_t>& packet) = 0;
    // True when a packet is waiting: its first bytes are copied into the vector (as many as it
    // holds) and the packet stays. False when none is waiting.
    virtual bool peek(std::vector<std::uint8_t>& packet) = 0;
    // Raised when a packet can be received.
    virtual IWaitable& getReadWaitable() = 0;
    virtual ~PacketConn() = default;
};

} // namespace vx::sys
