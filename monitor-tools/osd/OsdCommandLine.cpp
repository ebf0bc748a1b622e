/*
 * Turns the program's arguments into product ids and an optional serial prefix, trying no
 * arguments, then the generic id with a prefix, then a list of short ids, and otherwise yields an
 * error text for writeUsage().
 */
#include "monitor-tools/osd/OsdCommandLine.h"

#include "monitor-tools/annex/UsbPids.h"
#include "monitor-tools/osd/OsdAnnex.h"

#include <cctype>

namespace vx::app::osd {

namespace {

bool isHex(const std::string& text) {
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return !text.empty();
}

} // namespace

bool parseOsdArguments(const std::vector<std::string>& arguments, OsdStart& start,
                       std::string& error) {
    start = OsdStart{};
    if (arguments.empty()) {
        start.pids = {annex::Tq415Pid};
        return true;
    }
    // At most eight digits keep std::stoul within 32 bits, so it cannot throw; "100ff00" and
    // "0100FF00" both match.
    if (arguments.size() == 2 && isHex(arguments[0]) && arguments[0].size() <= 8 &&
        std::stoul(arguments[0], nullptr, 16) == annex::GenericPid) {
        if (arguments[1].empty()) {
            error = "the serial prefix is empty";
            return false;
        }
        start.pids = {annex::GenericPid};
        start.serialPrefix = arguments[1];
        return true;
    }
    for (const std::string& argument : arguments) {
        if (argument.size() != 4 || !isHex(argument)) {
            error = "\"" + argument + "\" is not a 4 digit hexadecimal product id";
            // Ids read before the bad one are dropped, so a failed call leaves no partial list.
            start.pids.clear();
            return false;
        }
        start.pids.push_back(annex::UsbPidBase + std::stoul(argument, nullptr, 16));
    }
    return true;
}

void writeUsage(std::ostream& stream, const std::string& error) {
    // The stream returns to decimal after the id, so the caller's later numbers are not printed in
    // hexadecimal.
    stream << "Error: " << error << "\n\n"
           << "Usage: \n"
           << "   Annex_Osd <pid1> <pid2> ...\n"
           << "   Annex_Osd " << std::hex << annex::GenericPid << std::dec << " CustomerPidPrefix\n"
           << "Where <pidN> is a 4 digit hexadecimal value" << std::endl;
}

} // namespace vx::app::osd
