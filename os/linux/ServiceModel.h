#pragma once
// The run-time state of the modelled services, per system root, which the test hooks drive.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::linux_backend::services {

struct ModelState {
    std::uint32_t currentState = 1;
    std::uint32_t controlsAccepted = 1;
    int settleQueries = 0;
    std::uint32_t startError = 0;
    std::uint32_t controlError = 0;
    bool failStatusQuery = false;
    bool failConfigQuery = false;
    std::vector<std::string> runningDependents;
};

void install(const std::string& name, std::uint32_t startType, const ModelState& state);
void setState(const std::string& name, const ModelState& state);
std::vector<std::string> requests(const std::string& name);
std::uint32_t statusQueries(const std::string& name);

} // namespace vx::os::linux_backend::services
