/*
 * Builds one 4:1:1 command in the writer's buffer and, given a cache, updates it group by group in
 * the same pass.
 */
#include "core/legacy/render/DiffRenderers.h"

namespace vx::nazo {

void DiffRenderer411::drawSpan(std::uint32_t address, std::int32_t count,
                               const std::uint8_t* source, NazoWriter& writer) {
    // A partial group counts as whole: 5 samples give 2 groups and a header count of 8.
    const std::int32_t groups = (count + 3) / 4;
    std::uint8_t* const start = writer.reserve();
    std::uint8_t* p = putHeader(start, opCoded411, address, groups * 4);
    std::uint8_t previous = 0;
    for (std::int32_t g = 0; g < groups; ++g) {
        // Group firsts 10, 12, 9 give differences 10, 2, 253, modulo 256.
        const std::uint8_t value = source[4 * g];
        *p++ = code8Identity(static_cast<std::uint8_t>(value - previous)).bits & 0xFF;
        previous = value;
        if (cache() != nullptr)
            std::memset(cache() + address + static_cast<std::uint32_t>(4 * g), value, 4);
    }
    writer.commit(static_cast<std::size_t>(p - start));
}

} // namespace vx::nazo
