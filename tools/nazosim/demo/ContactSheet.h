#pragma once
// The pictures of a streaming run: for every display the last frame as presented beside what the
// display showed, written as PNG files, and one contact sheet with a row per display (presented on
// the left, displayed on the right, each scaled down to at most 960 pixels wide).

#include "tools/vxhost/StreamJob.h"

#include <string>
#include <vector>

namespace vx::nazosim {

// False, with the reason in `error`, when a file cannot be written; the paths written go into
// `written`.
bool writeStreamPictures(const std::vector<host::DisplayOutcome>& displays,
                         const std::string& folder, std::vector<std::string>& written,
                         std::string& error);

// One picture as a PNG file; false, with the reason in `error`, when it cannot be written.
bool writeShownPicture(const host::ShownPicture& picture, const std::string& path,
                       std::string& error);

// The sheet itself, for the tests: rows of pairs, grey between them.
host::ShownPicture contactSheet(const std::vector<host::DisplayOutcome>& displays);

} // namespace vx::nazosim
