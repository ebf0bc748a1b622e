#include "core/viewer/monitor/MonitorSpecs.h"

namespace vx::viewer::nazo {

sys::MonitorSpec emptyMonitorSpec() {
    return sys::MonitorSpec(sys::MonitorIdentity(), 1990, 0, 0, "");
}

sys::MonitorSpec noMonitorSpec(const std::string& outputName) {
    return sys::MonitorSpec(sys::MonitorIdentity(0, 0, "No Monitor", {}), 1979, 42,
                            nameHash(outputName), outputName);
}

std::string monitorText(const sys::MonitorSpec& spec) {
    return spec.isValid() ? spec.displayText() : std::string();
}

std::uint32_t nameHash(const std::string& name) {
    std::uint32_t hash = 0;
    for (const char c : name) {
        // Going through signed char gives the same hash whether plain char is signed or not: byte
        // 0xE9 enters as 0xFFFFFFE9. "ab" gives 97, then 3201 xor 98 = 3299.
        const auto signedByte = static_cast<std::int32_t>(static_cast<signed char>(c));
        hash = (hash * 33u) ^ static_cast<std::uint32_t>(signedByte);
    }
    return hash;
}

} // namespace vx::viewer::nazo
