/*
 * Formats an option's usage line and measures the switch part, from which a group finds the common
 * width for its help texts.
 */
#include "core/sys/option/Option.h"

#include <iomanip>

namespace vx::sys::option {

Option::Option(std::string name, std::string help, std::string argText)
    : name_(std::move(name)), help_(std::move(help)), argText_(std::move(argText)) {}

std::string Option::usageHead() const {
    return "-" + name_ + " " + argText_ + " ";
}

void Option::printUsage(std::ostream& out, std::uint32_t, std::uint32_t width) const {
    const std::string head = usageHead();
    // The field includes the padding before the help text: width 14, a head of 10 and a help of 5
    // give 10, so five blanks.
    const auto field = static_cast<std::int64_t>(help_.size()) + width -
                       static_cast<std::int64_t>(head.size()) + 1;
    out << head << std::setw(static_cast<int>(field > 0 ? field : 0)) << help_ << "\n";
}

std::int32_t Option::usageWidth() const {
    return static_cast<std::int32_t>(usageHead().size());
}

} // namespace vx::sys::option
