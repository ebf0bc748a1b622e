#include "os/NvApiTesting.h"

// The Windows backend has no model of the kit.
namespace vx::os::testing {

bool setNvApiProfiles(const std::vector<std::u16string>&) {
    return false;
}
std::vector<std::u16string> nvApiProfiles() {
    return {};
}
bool failNvApiCall(const std::string&, std::int32_t) {
    return false;
}
std::vector<std::string> nvApiCalls() {
    return {};
}

} // namespace vx::os::testing
