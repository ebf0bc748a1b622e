#include "os/Testing.h"

#include "os/linux/ServiceModel.h"

namespace vx::os::testing {

namespace {

linux_backend::services::ModelState modelState(const ModelServiceState& state) {
    linux_backend::services::ModelState model;
    model.currentState = state.currentState;
    model.controlsAccepted = state.controlsAccepted;
    model.settleQueries = state.settleQueries;
    model.startError = state.startError;
    model.controlError = state.controlError;
    model.failStatusQuery = state.failStatusQuery;
    model.failConfigQuery = state.failConfigQuery;
    model.runningDependents = state.runningDependents;
    return model;
}

} // namespace

bool installModelService(const std::string& name, std::uint32_t startType,
                         const ModelServiceState& state) {
    linux_backend::services::install(name, startType, modelState(state));
    return true;
}

bool setModelServiceState(const std::string& name, const ModelServiceState& state) {
    linux_backend::services::setState(name, modelState(state));
    return true;
}

std::vector<std::string> modelServiceRequests(const std::string& name) {
    return linux_backend::services::requests(name);
}

std::uint32_t modelServiceStatusQueries(const std::string& name) {
    return linux_backend::services::statusQueries(name);
}

} // namespace vx::os::testing
