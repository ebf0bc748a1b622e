#pragma once

#include <string>
#include <vector>

namespace vx::sys::instrumentation {

// Fills numbered placeholders: "%1" to "%9" insert that argument (nothing when it is missing),
// "%0" inserts nothing, "%%" one percent sign; a percent sign before any other character, or at
// the end, stays as it is.
std::string formatPlaceholders(const std::string& text, const std::vector<std::string>& arguments);

} // namespace vx::sys::instrumentation
