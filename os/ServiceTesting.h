#pragma once
// Test hooks of the service control manager's model (os/Services.h). Only tests, and the Linux
// backend that keeps the model, include this header. Where the backend uses the system's own
// services every hook answers false or nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::testing {

// The service control manager's model (os/Services.h), per system root. A service's run-time
// state; requested changes stay pending for settleQueries status queries (-1: for ever), so that
// tests drive waits without waiting.
struct ModelServiceState {
    std::uint32_t currentState = 1;
    std::uint32_t controlsAccepted = 1;
    int settleQueries = 0;
    // When not 0, StartService or ControlService fails with it, the state unchanged.
    std::uint32_t startError = 0;
    std::uint32_t controlError = 0;
    bool failStatusQuery = false;
    bool failConfigQuery = false;
    // Services that depend on this one and run: stopping it fails with 1051.
    std::vector<std::string> runningDependents;
};
// Installs a service (its configuration in the registry: own-process type, the start type, an
// image path) with that state; false where the backend has no model.
bool installModelService(const std::string& name, std::uint32_t startType,
                         const ModelServiceState& state);
bool setModelServiceState(const std::string& name, const ModelServiceState& state);
// What was asked of the service so far, in order: "start", "control 1" (stop), "control 3", ...
std::vector<std::string> modelServiceRequests(const std::string& name);
// The number of status queries made of the service so far.
std::uint32_t modelServiceStatusQueries(const std::string& name);

} // namespace vx::os::testing
