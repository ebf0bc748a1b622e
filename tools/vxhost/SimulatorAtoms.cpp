/*
 * Cuts a growing buffer into length-prefixed atoms, passing on whole ones in order and keeping the
 * rest for the next call.
 */
#include "tools/vxhost/SimulatorAtoms.h"

namespace vx::host {

void takeSimulatorAtoms(std::vector<std::uint8_t>& pending,
                        const std::function<void(std::vector<std::uint8_t>)>& take) {
    std::size_t at = 0;
    while (pending.size() - at >= 2) {
        // Bytes 05 01 give 0x0105, 261, so this atom waits until 263 bytes are there.
        const std::size_t length = pending[at] | (pending[at + 1] << 8);
        if (pending.size() - at - 2 < length)
            break;
        const auto first = pending.begin() + static_cast<std::ptrdiff_t>(at + 2);
        take(std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(length)));
        at += 2 + length;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace vx::host
