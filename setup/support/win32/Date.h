#pragma once
// A calendar date read from the text of a driver date: day, month and year in that order,
// separated by ".", "/" or "-".

#include <cstdint>
#include <string>

namespace vx::sys {

// The fields of the C library's calendar time record; only day, month index and year are set.
struct Date {
    // A text that is no date gives day 1, month index 0 and year 0; each fault is logged.
    explicit Date(const std::wstring& text);
    // No date: day 1, month index 0, year 0, as a text that is no date gives, without a log line.
    Date() = default;

    std::int32_t tm_sec = 0;
    std::int32_t tm_min = 0;
    std::int32_t tm_hour = 0;
    std::int32_t tm_mday = 1;
    // 0 to 11.
    std::int32_t tm_mon = 0;
    // Years since 1900.
    std::int32_t tm_year = 0;
    std::int32_t tm_wday = 0;
    std::int32_t tm_yday = 0;
    std::int32_t tm_isdst = 0;
};

} // namespace vx::sys
