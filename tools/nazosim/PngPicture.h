#pragma once
// A head's picture written as an 8-bit RGB PNG file.

#include "tools/streamdecode/DecodedFrameStore.h"

#include <string>

namespace vx::nazosim {

// False, with the reason in `error`, when the picture is empty or the file cannot be written.
bool writePng(const nazo::vx3::encoder::test::Picture& picture, const std::string& path,
              std::string& error);

} // namespace vx::nazosim
