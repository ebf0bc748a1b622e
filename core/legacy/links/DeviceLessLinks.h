#pragma once
// What the links without a device behind them (null, pipe, capture file, file dump) share: the
// capability set they report for a protocol version, and the machine setting that lets the
// media which write files or serve pipes run at all.

#include "core/legacy/device/NazoCapabilities.h"

#include <cstdint>
#include <string>

namespace vx::nazo {

// The null and pipe links' capabilities for the protocol version (bits 15-8 the generation,
// 7-0 its revision) over the record's defaults.
void deviceLessCapabilities(std::uint32_t protocolVersion, NazoCapabilities& capabilities);

// "FILE", "FILEX", "CAPTURE" and "PIPE" write where a connection name says or serve the draw
// stream to another process; each stays off unless the machine-only setting "Enable" + keyword
// in "Nazolib" says yes. Per-user values cannot switch one on.
bool deviceLessMediumEnabled(const std::string& keyword);

// The path of a file a link may write: the plain file name (no folder part, no "..") inside the
// debug directory; empty, with an error line, for any other name.
std::string debugFilePath(const std::string& name);

} // namespace vx::nazo
