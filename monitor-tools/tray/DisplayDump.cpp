/*
 * Builds a display's line by querying the library for one record or value after another, then
 * formatting them through a single stream. Each out-value starts at zero, so a query that writes
 * nothing shows up as zero or empty text. The stream's number base and fill character carry over
 * between fields and are switched back after each hexadecimal part.
 */
#include "monitor-tools/tray/DisplayDump.h"

#include "monitor-tools/annex/AnnexCalls.h"
#include "monitor-tools/annex/AnnexText.h"
#include "monitor-tools/annex/Diagnostics.h"

#include <cstring>
#include <iomanip>
#include <sstream>

namespace vx::app::tray {

using namespace annex;

namespace {

// The library's out-records: zeroed, their size set.
template <typename Record> Record emptyRecord() {
    // Record must be plain data with a size member, since its bytes are cleared directly.
    Record record;
    std::memset(&record, 0, sizeof record);
    record.size = sizeof record;
    return record;
}

} // namespace

std::string displayDumpLine(NazoDisplay display) {
    const NazoId id = getNazoId(display);
    MonitorId monitor = emptyRecord<MonitorId>();
    vxGetMonitorID(display, &monitor);
    DisplayAdapterId adapter = emptyRecord<DisplayAdapterId>();
    vxGetDisplayAdapterID(display, &adapter);
    std::uint32_t state = 0;
    vxGetExecutionState(display, DisplayCallFlag, &state);
    std::uint32_t activity = 0;
    vxGetActivityType(display, DisplayCallFlag, &activity);
    DisplayMode mode = emptyRecord<DisplayMode>();
    vxGetCurrentMode(display, DisplayCallFlag, &mode);
    std::uint32_t rotation = 0;
    vxGetRotation(display, DisplayCallFlag, &rotation);

    std::ostringstream line;
    line << std::hex << std::setfill('0') << std::setw(8) << id.pid << std::dec << "|" << id.name
         << "|" << id.serial << "|";
    // Cuts trailing zeros only: the bytes 4C 2D 00 01 00 00 give used = 4 and print as 4c2d0001. A
    // record of zeros gives an empty field.
    std::size_t used = sizeof monitor.data;
    while (used > 0 && monitor.data[used - 1] == 0)
        --used;
    line << std::hex;
    for (std::size_t i = 0; i < used; ++i)
        line << std::setw(2) << static_cast<unsigned>(monitor.data[i]);
    line << std::dec << std::setfill(' ') << "|" << adapter.label << "|" << adapter.deviceIndex
         << "|" << adapter.flags << "|";
    writeDisplayState(line, state);
    line << "|";
    writeActivityType(line, activity);
    line << "|";
    writeMode(line, mode);
    line << "|";
    writeRotation(line, rotation);
    return line.str();
}

void dumpDisplay(NazoDisplay display) {
    diagnostics() << displayDumpLine(display) << std::endl;
}

} // namespace vx::app::tray
