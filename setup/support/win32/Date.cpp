/*
 * Turns a day-first text into calendar fields, and repairs what is impossible instead of failing,
 * logging each fault.
 */
#include "setup/support/win32/Date.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"

#include <boost/lexical_cast.hpp>

#include <vector>

namespace vx::sys {

namespace {

const Logger::Logged& dateLogger() {
    static const Logger::Logged logger("vx::sys::Date");
    return logger;
}

// Leap years are not told apart: 29 February is always a valid day.
bool isValidDay(std::int32_t day, std::int32_t monthIndex) {
    if (day < 1)
        return false;
    // Month indexes start at 0, so 1 is February and 3, 5, 8 and 10 are the months of 30 days.
    switch (monthIndex) {
    case 1:
        return day <= 29;
    case 3:
    case 5:
    case 8:
    case 10:
        return day <= 30;
    default:
        return day <= 31;
    }
}

} // namespace

Date::Date(const std::wstring& text) {
    const std::string narrow = toNarrow(text);
    std::vector<std::string> parts;
    if (split(narrow, parts, "./-") == 3) {
        try {
            tm_mday = boost::lexical_cast<std::int32_t>(parts[0]);
            tm_mon = boost::lexical_cast<std::int32_t>(parts[1]) - 1;
            tm_year = boost::lexical_cast<std::int32_t>(parts[2]) - 1900;
        } catch (const boost::bad_lexical_cast&) {
            VX_LOG_AT(dateLogger(), Logger::Error) << "date '" << narrow << "' is not a number";
            // Fields read before the failure are dropped as well, so no half-read date remains.
            // Day 0 then fails the check below and becomes 1.
            tm_mday = tm_mon = tm_year = 0;
        }
    } else {
        VX_LOG_AT(dateLogger(), Logger::Error)
            << "date '" << narrow << "' is not day, month and year";
    }
    // The month is repaired before the day, because the day's limit depends on it: 31/13 becomes
    // 31 January.
    if (tm_mon < 0 || tm_mon > 11) {
        VX_LOG_AT(dateLogger(), Logger::Error) << "month " << tm_mon + 1 << " is out of range";
        tm_mon = 0;
    }
    if (!isValidDay(tm_mday, tm_mon)) {
        VX_LOG_AT(dateLogger(), Logger::Error) << "day " << tm_mday << " is out of range";
        tm_mday = 1;
    }
}

} // namespace vx::sys
