#pragma once
// The wall-clock time in the machine's time zone, for time stamps in file names and log lines.

namespace vx::os {

struct LocalTime {
    int year = 1970; // four digits
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int weekday = 4; // 0 Sunday .. 6 Saturday
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59 (60 for a leap second where the platform reports one)
};

LocalTime localTimeNow();

} // namespace vx::os
