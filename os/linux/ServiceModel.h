#pragma once
// The run-time state of the modelled services, per system root, which the test hooks drive.

#include "os/ServiceTesting.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::linux_backend::services {

// The state exactly as the tests set it.
using ModelState = testing::ModelServiceState;

void install(const std::string& name, std::uint32_t startType, const ModelState& state);
void setState(const std::string& name, const ModelState& state);
std::vector<std::string> requests(const std::string& name);
std::uint32_t statusQueries(const std::string& name);

} // namespace vx::os::linux_backend::services
