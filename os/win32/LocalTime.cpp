/*
 * Takes the local time in one system call, so its fields belong together; months start at 1 and
 * weekdays at 0 for Sunday.
 */
#include "os/LocalTime.h"

#include <windows.h>

namespace vx::os {

LocalTime localTimeNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    LocalTime time;
    time.year = now.wYear;
    time.month = now.wMonth;
    time.day = now.wDay;
    time.weekday = now.wDayOfWeek;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    return time;
}

} // namespace vx::os
