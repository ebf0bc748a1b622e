#pragma once

#include "core/viewer/device/NazoControl.h"

#include <cstdint>

namespace vx::viewer::nazo::nazotypes::BlankingMode {

// The log's name of a mode; "Error - unknown blanking mode" for any other value.
const char* name(std::int32_t mode);

} // namespace vx::viewer::nazo::nazotypes::BlankingMode
