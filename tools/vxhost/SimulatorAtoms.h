#pragma once
// The atoms an adapter simulator sends the host on its bulk IN connection: a 16-bit little-endian
// length, then that many bytes, one atom per bulk IN read. The bytes come from the network in any
// pieces; every length is checked against the bytes really there.

#include <cstdint>
#include <functional>
#include <vector>

namespace vx::host {

// Hands every whole atom's bytes to `take` and keeps what is left of an unfinished one in
// `pending`.
void takeSimulatorAtoms(std::vector<std::uint8_t>& pending,
                        const std::function<void(std::vector<std::uint8_t>)>& take);

} // namespace vx::host
