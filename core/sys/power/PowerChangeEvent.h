#pragma once
// What the host reports about the machine's power: sleep, wake-up, monitors on and off.

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace vx::sys {

struct PowerChangeEvent {
    enum Type : std::int32_t {
        Resume = 0,
        Suspend = 1,
        MonitorPowerOn = 2,
        MonitorPowerOff = 3,
        None = 4, // a name only; no event has it
    };

    Type type = None;
    // Empty in every event the system raises; a handler that keeps the event keeps a copy.
    std::shared_ptr<void> payload;

    // The type's name; "Unknown Enumerator Value (<value>)" for a value past the names.
    static std::ostream& print(std::ostream& stream, Type type);
};

std::ostream& operator<<(std::ostream& stream, const PowerChangeEvent& event);

} // namespace vx::sys
