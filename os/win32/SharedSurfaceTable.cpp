// On Windows the host's surfaces are the graphics driver's shared textures: the software
// device's table only serves the copy of this layer it is built into (tests, the stand-in).

#include "os/common/SharedSurfaceTable.h"

namespace vx::os::d3d11 {

SharedSurfaceTable& sharedSurfaceTable() {
    static SharedSurfaceTable* instance = new SharedSurfaceTable;
    return *instance;
}

} // namespace vx::os::d3d11
