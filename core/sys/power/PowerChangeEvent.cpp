/*
 * Prints a power event as the name of its type.
 */
#include "core/sys/power/PowerChangeEvent.h"

#include "core/sys/text/StringUtils.h"

#include <ostream>

namespace vx::sys {

std::ostream& PowerChangeEvent::print(std::ostream& stream, Type type) {
    // Indexed by enumerator value, so the order must follow Type.
    static const char* const names[] = {"Resume", "Suspend", "MonitorPowerOn", "MonitorPowerOff",
                                        "None"};
    // Widening through 32 bits makes -1 count as 4294967295 instead of a sign-extended 64-bit
    // number.
    return writeEnum(stream, std::size(names), names,
                     static_cast<std::uint64_t>(static_cast<std::uint32_t>(type)));
}

std::ostream& operator<<(std::ostream& stream, const PowerChangeEvent& event) {
    return PowerChangeEvent::print(stream, event.type);
}

} // namespace vx::sys
