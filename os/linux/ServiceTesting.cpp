/*
 * Passes the test hooks for services on to the service model. Installing writes the configuration
 * and begins with fresh state, while setting the state leaves configuration, recorded requests and
 * open handles alone; both report true.
 */
#include "os/ServiceTesting.h"

#include "os/linux/ServiceModel.h"

namespace vx::os::testing {

bool installModelService(const std::string& name, std::uint32_t startType,
                         const ModelServiceState& state) {
    linux_backend::services::install(name, startType, state);
    return true;
}

bool setModelServiceState(const std::string& name, const ModelServiceState& state) {
    linux_backend::services::setState(name, state);
    return true;
}

std::vector<std::string> modelServiceRequests(const std::string& name) {
    return linux_backend::services::requests(name);
}

std::uint32_t modelServiceStatusQueries(const std::string& name) {
    return linux_backend::services::statusQueries(name);
}

} // namespace vx::os::testing
