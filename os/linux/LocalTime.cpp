/*
 * Splits the current time into local calendar fields.
 */
#include "os/LocalTime.h"

#include <ctime>

namespace vx::os {

LocalTime localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    LocalTime time;
    // On failure the caller gets a default-constructed LocalTime.
    if (::localtime_r(&now, &parts) == nullptr)
        return time;
    // tm counts years from 1900: 124 becomes 2024.
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.weekday = parts.tm_wday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    return time;
}

} // namespace vx::os
