/*
 * Lets tests fill the in-memory NVAPI model, make its calls fail and read back its state, under
 * the model's lock.
 */
#include "os/NvApiTesting.h"

#include "os/linux/NvApiModel.h"

namespace vx::os::testing {

using linux_backend::nvapi::Model;

bool setNvApiProfiles(const std::vector<std::u16string>& names) {
    Model& model = Model::instance();
    std::lock_guard guard(model.lock);
    model.saved = names;
    // Faults and the call log go too, so a test sets its faults after the profiles.
    model.faults.clear();
    model.calls.clear();
    return true;
}

std::vector<std::u16string> nvApiProfiles() {
    Model& model = Model::instance();
    std::lock_guard guard(model.lock);
    return model.saved;
}

bool failNvApiCall(const std::string& call, std::int32_t status) {
    Model& model = Model::instance();
    std::lock_guard guard(model.lock);
    // Applies to every later call recorded under exactly this name until setNvApiProfiles clears
    // it.
    model.faults[call] = status;
    return true;
}

std::vector<std::string> nvApiCalls() {
    Model& model = Model::instance();
    std::lock_guard guard(model.lock);
    return model.calls;
}

} // namespace vx::os::testing
