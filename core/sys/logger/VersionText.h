#pragma once
// The product's version as the log's header and restart lines show it.

#include <string_view>

namespace vx::sys::Logger {

constexpr std::string_view productVersionText = "Vextrel display software 1.0.0";

} // namespace vx::sys::Logger
