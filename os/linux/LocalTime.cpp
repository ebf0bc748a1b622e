#include "os/LocalTime.h"

#include <ctime>

namespace vx::os {

LocalTime localTimeNow() {
    std::timespec precise{};
    std::timespec_get(&precise, TIME_UTC);
    const std::time_t now = precise.tv_sec;
    std::tm parts{};
    LocalTime time;
    if (::localtime_r(&now, &parts) == nullptr)
        return time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.weekday = parts.tm_wday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.millisecond = static_cast<int>(precise.tv_nsec / 1000000);
    return time;
}

} // namespace vx::os
