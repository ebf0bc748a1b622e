// Linux has no Direct3D: the software device over host memory is the platform's runtime.

#include "os/Direct3D11.h"

namespace vx::os::d3d11 {

std::shared_ptr<Runtime> openRuntime(std::string&) {
    return openSoftwareRuntime();
}

} // namespace vx::os::d3d11
