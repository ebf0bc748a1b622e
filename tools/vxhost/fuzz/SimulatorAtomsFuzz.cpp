// The bulk IN bytes of an adapter simulator, cut at every point the input's first byte chooses:
// every atom handed over lies inside the bytes, and what is kept is less than one atom.
#include "tools/vxhost/SimulatorAtoms.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    std::vector<std::uint8_t> pending;
    std::size_t handed = 0;
    for (std::size_t at = 1; at < size; at += piece) {
        const std::size_t end = at + piece < size ? at + piece : size;
        pending.insert(pending.end(), data + at, data + end);
        vx::host::takeSimulatorAtoms(
            pending, [&](std::vector<std::uint8_t> atom) { handed += 2 + atom.size(); });
    }
    if (handed + pending.size() != size - 1)
        std::abort();
    if (pending.size() >= 2 && pending.size() >= 2u + (pending[0] | (pending[1] << 8)))
        std::abort();
    return 0;
}
