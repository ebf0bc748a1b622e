/*
 * Maps a blanking mode number to fixed text for logging. The enumerators skip some numbers, so 4,
 * like any value outside them, falls to the default text.
 */
#include "core/viewer/device/BlankingMode.h"

namespace vx::viewer::nazo::nazotypes::BlankingMode {

const char* name(std::int32_t mode) {
    switch (mode) {
    case None:
        return "None";
    case Black:
        return "Black";
    case NotSet:
        return "NotSet";
    case Suspend:
        return "Suspend";
    case Standby:
        return "Standby";
    case TempPowerOff:
        return "TempPowerOff";
    case PowerOff:
        return "PowerOff";
    default:
        return "Error - unknown blanking mode";
    }
}

} // namespace vx::viewer::nazo::nazotypes::BlankingMode
